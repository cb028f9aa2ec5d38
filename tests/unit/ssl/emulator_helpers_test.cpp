// SPDX-License-Identifier: Apache-2.0
// The card's certificate work, its trap encoding and its mail client, each
// checked against an independent party: OpenSSL's own verification, a BER
// reader written apart from the encoder, and a loopback SMTP sink.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../../e2e/ssl/ber_reader.h"
#include "../../e2e/ssl/loopback_servers.h"
#include "common/openssl_ptr.h"
#include "emulator/smtp_client.h"
#include "emulator/snmp_trap.h"
#include "emulator/ssl_crypto.h"
#include "starttls_sink.h"
#include "support/row_trace.h"

namespace {

namespace ssl = zep::emu::ssl;
namespace snmp = zep::emu::snmp;

// Tests the emulated card's CSR and certificate functions, its trap encoder and its mail client
// without the command handlers. The key that generateCsr returns is what checkServerCertificate
// later compares with, so those tests first make a CSR and then let makeCert play the authority
// that signs it. Traps are encoded and read back, and mails go to sinks on loopback ports that
// keep what they received. In the checks, an empty refusal or error text means success. These
// settings are a valid base that the refusal tests spoil one field at a time.
ssl::CsrSettings settings() {
  return {"2048", "zep.example.test", "Example Org", "Lab", "Espoo", "Uusimaa", "FI", "admin@example.test"};
}

using Cert = zep::common::X509Ptr;
using Req = zep::common::X509ReqPtr;
using Key = zep::common::EvpPkeyPtr;

// The memory BIO reads straight from the string's bytes without copying them, so the string must
// live until BIO_free. Text that does not parse gives a null request, which callers have to check
// before use.
Req readReq(const std::string &pem) {
  BIO *bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  Req req(PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return req;
}

// The data pointer leads into the BIO's own buffer, which has no closing zero. The text is
// therefore copied by length, and before the BIO is freed.
std::string pem(X509 *cert) {
  BIO *bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char *data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

// A certificate for `subjectKey` named `cn`, signed by `issuerKey` (itself
// when self-signed), with CA constraints when `ca` is set.
Cert makeCert(EVP_PKEY *subjectKey, EVP_PKEY *issuerKey, const char *cn, bool ca, long days = 30) {
  Cert cert(X509_new());
  // Versions count from zero, so 2 stands for X.509 v3, which the extension added below requires.
  X509_set_version(cert.get(), 2);
  // 4242 is 0x1092 (4096 + 9 * 16 + 2), the serial number that the description test looks for.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 4242);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // The offset is in seconds from now. The default of 30 days gives 2592000, and -1 puts the end
  // 24 hours into the past, which makes an expired certificate.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400);
  // This name belongs to the certificate, so entries added to it take effect directly and it must
  // not be freed. The issuer name below is a separate object: X509_set_issuer_name copies it, and
  // it is freed here.
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME *issuer = X509_NAME_new();
  X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Test CA"), -1, -1, 0);
  // A self-signed CA is its own issuer. Any other certificate names "Test CA", whatever key signs
  // it.
  X509_set_issuer_name(cert.get(), ca && subjectKey == issuerKey ? name : issuer);
  X509_NAME_free(issuer);
  if (ca) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject of the extension's context.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    // The extension is copied in, at the end because of the -1, so the original still has to be
    // freed.
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers all fields set above; a later change would
  // invalidate it.
  X509_sign(cert.get(), issuerKey, EVP_sha256());
  return cert;
}

TEST(CardCsr, IsSignedByItsKeyAndNamesTheSettings) {
  const ssl::CsrOutcome outcome = ssl::generateCsr(settings());
  ASSERT_EQ(outcome.failure, 0u);
  Req req = readReq(outcome.result.csrPem);
  ASSERT_TRUE(req);
  // Borrowed from the request, which must outlive it.
  EVP_PKEY *key = X509_REQ_get0_pubkey(req.get());
  // The request is verified with the public key it carries, which shows that the matching private
  // key signed it.
  EXPECT_EQ(X509_REQ_verify(req.get(), key), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
  char subject[512];
  X509_NAME_oneline(X509_REQ_get_subject_name(req.get()), subject, sizeof subject);
  // The subject runs from the country down to the common name and e-mail address, which is not the
  // order of the fields in settings().
  EXPECT_STREQ(subject,
               "/C=FI/ST=Uusimaa/L=Espoo/O=Example Org/OU=Lab/CN=zep.example.test/"
               "emailAddress=admin@example.test");
  EXPECT_NE(outcome.result.keyPem.find("PRIVATE KEY"), std::string::npos);
}

TEST(CardCsr, RefusedSettings) {
  struct Case {
    void (*change)(ssl::CsrSettings &);
    uint32_t failure;
  };
  // Each row spoils one field of a valid set, so the expected code can come from that field alone.
  // Country codes in a subject have exactly two letters, which rules out "FIN".
  const Case cases[] = {
      {[](ssl::CsrSettings &s) { s.keySize = "1000"; }, ssl::kCsrBadKeySize},
      {[](ssl::CsrSettings &s) { s.keySize = ""; }, ssl::kCsrBadKeySize},
      {[](ssl::CsrSettings &s) { s.commonName = ""; }, ssl::kCsrNoCommonName},
      {[](ssl::CsrSettings &s) { s.country = "FIN"; }, ssl::kCsrBadSubject},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ssl::CsrSettings s = settings();
    c.change(s);
    const ssl::CsrOutcome outcome = ssl::generateCsr(s);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_TRUE(outcome.result.csrPem.empty());
  }
}

TEST(CardCertificates, ServerCertificateMustMatchTheCsrKey) {
  const ssl::CsrOutcome csr = ssl::generateCsr(settings());
  ASSERT_EQ(csr.failure, 0u);
  Key caKey(EVP_RSA_gen(2048));
  Req req = readReq(csr.result.csrPem);
  // Does what a real authority does: it takes the public key from the CSR and signs with a key of
  // its own.
  Cert signed_ = makeCert(X509_REQ_get0_pubkey(req.get()), caKey.get(), "zep.example.test", false);

  ssl::CertCheck accepted = ssl::checkServerCertificate(pem(signed_.get()), csr.result.keyPem);
  EXPECT_EQ(accepted.refusal, "");
  EXPECT_NE(accepted.certPem.find("BEGIN CERTIFICATE"), std::string::npos);

  unsigned char *der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, and the caller releases it with
  // OPENSSL_free. The string is built by length because DER may contain zero bytes.
  const int derLength = i2d_X509(signed_.get(), &der);
  const std::string derText(reinterpret_cast<char *>(der), static_cast<size_t>(derLength));
  OPENSSL_free(der);
  EXPECT_EQ(ssl::checkServerCertificate(derText, csr.result.keyPem).refusal, "") << "DER too";

  Key otherKey(EVP_RSA_gen(2048));
  // Well formed and in date, so the key is the one thing wrong with it.
  Cert foreign = makeCert(otherKey.get(), caKey.get(), "other", false);
  EXPECT_EQ(ssl::checkServerCertificate(pem(foreign.get()), csr.result.keyPem).refusal,
            "ERROR: the certificate does not match the key of the ZEP's CSR\n");
  EXPECT_EQ(ssl::checkServerCertificate("not a certificate", csr.result.keyPem).refusal,
            "ERROR: the file is not a valid X.509 certificate\n");
  EXPECT_NE(ssl::checkServerCertificate(pem(signed_.get()), "").refusal, "") << "no CSR yet";
  // Made for the right key, so the refusal can come from the dates alone.
  Cert old = makeCert(X509_REQ_get0_pubkey(req.get()), caKey.get(), "zep", false, -1);
  EXPECT_EQ(ssl::checkServerCertificate(pem(old.get()), csr.result.keyPem).refusal,
            "ERROR: the certificate has expired\n");
}

TEST(CardCertificates, CaCertificateMustBeACa) {
  Key caKey(EVP_RSA_gen(2048));
  Cert ca = makeCert(caKey.get(), caKey.get(), "Test CA", true);
  EXPECT_EQ(ssl::checkCaCertificate(pem(ca.get())).refusal, "");
  Key leafKey(EVP_RSA_gen(2048));
  // Signed by the CA but without basic constraints, so it does not count as an authority itself.
  Cert leaf = makeCert(leafKey.get(), caKey.get(), "leaf", false);
  EXPECT_EQ(ssl::checkCaCertificate(pem(leaf.get())).refusal,
            "ERROR: the certificate is not a certificate authority's certificate\n");
}

TEST(CardCertificates, DescriptionShowsTheParticulars) {
  Key caKey(EVP_RSA_gen(2048));
  Cert ca = makeCert(caKey.get(), caKey.get(), "Test CA", true);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(ca.get(), EVP_sha1(), digest, &n);
  // Room for two hexadecimal digits, the colon and the closing zero.
  char first[4];
  std::snprintf(first, sizeof first, "%02X:", digest[0]);

  const std::string text = ssl::describeCertificate(pem(ca.get()), false);
  EXPECT_NE(text.find("Subject          : CN = Test CA\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Issuer           : CN = Test CA\n"), std::string::npos);
  EXPECT_NE(text.find("Serial Number    : 1092\n"), std::string::npos) << "4242 in hexadecimal";
  EXPECT_NE(text.find(std::string("SHA1 Fingerprint : ") + first), std::string::npos);
  EXPECT_NE(text.find("Valid To         : "), std::string::npos);

  const std::string bare = ssl::describeCertificate(pem(ca.get()), true);
  // With the second argument set, the values stand without labels. Subject and issuer come first,
  // and are equal because this certificate is self-signed.
  EXPECT_EQ(bare.rfind("CN = Test CA\nCN = Test CA\n", 0), 0u) << bare;
  EXPECT_EQ(bare.find(" : "), std::string::npos);
  EXPECT_EQ(ssl::describeCertificate("junk", false), "");
}

TEST(CardCertificates, SelfSignedIdentityPairsItsKey) {
  const auto identity = ssl::selfSigned("card-7");
  ASSERT_TRUE(identity);
  const std::string text = ssl::describeCertificate(identity->certPem, false);
  EXPECT_NE(text.find("CN = card-7"), std::string::npos) << text;
  // The pair is what the CSR check accepts: the certificate's key is the key.
  EXPECT_EQ(ssl::checkServerCertificate(identity->certPem, identity->keyPem).refusal, "");
}

TEST(TrapEncoding, ReadsBackAsAV2cTrap) {
  snmp::Trap trap;
  // BER lengths up to 127 fit in one byte. 200 does not and is written as 81 C8.
  trap.community = std::string(200, 'c');  // long enough for a long-form length
  trap.requestId = 0x1234567;
  trap.upTime = 0x80000000u;  // top bit set: needs a leading zero byte
  trap.trapOid = snmp::kTestTrap;
  trap.texts = {{snmp::kAlertMessage, "Test trap from ZEP"}};
  const auto read = ssltest::readTrap(snmp::encodeTrap(trap));
  ASSERT_TRUE(read);
  // On the wire the number 1 stands for SNMPv2c, and the tag 0xa7 checked below is that of an
  // SNMPv2 trap.
  EXPECT_EQ(read->version, 1);
  EXPECT_EQ(read->community, trap.community);
  EXPECT_EQ(read->pduTag, 0xa7);
  EXPECT_EQ(read->requestId, 0x1234567);
  EXPECT_EQ(read->errorStatus, 0);
  EXPECT_EQ(read->errorIndex, 0);
  // A v2c trap must begin with the uptime and the trap's OID, so the single text becomes the third
  // binding.
  ASSERT_EQ(read->bindings.size(), 3u);
  // The expected value is 0x80000000 in decimal. Without the leading zero byte the top bit would
  // be read as a sign.
  EXPECT_EQ(read->bindings[0], (std::pair<std::string, std::string>{"1.3.6.1.2.1.1.3.0", "2147483648"}));
  EXPECT_EQ(read->bindings[1],
            (std::pair<std::string, std::string>{"1.3.6.1.6.3.1.1.4.1.0", "1.3.6.1.4.1.49152.3.0.1"}));
  EXPECT_EQ(read->bindings[2].second, "Test trap from ZEP");

  // A negative id has to keep its sign through the encoding and back.
  trap.requestId = -5;
  EXPECT_EQ(ssltest::readTrap(snmp::encodeTrap(trap))->requestId, -5);
}

TEST(TrapEncoding, DatagramArrives) {
  ssltest::UdpListener listener;
  ASSERT_TRUE(listener.ok());
  // The listener is bound before the send, so the datagram waits in its socket until receive()
  // fetches it.
  EXPECT_EQ(snmp::sendDatagram("127.0.0.1", listener.port(), "hello"), "");
  EXPECT_EQ(listener.receive(), "hello");
  EXPECT_NE(snmp::sendDatagram("not-an-ip", 162, "x"), "");
}

TEST(MailClient, DeliversWithDotStuffing) {
  ssltest::SmtpSink sink;
  ASSERT_TRUE(sink.ok());
  zep::emu::smtp::Mail mail{"zep-card", "zep@card.test", "root@example.test", "Test alert",
                            "first line\n.starts with a dot\nlast\n"};
  EXPECT_EQ(zep::emu::smtp::send("127.0.0.1", sink.port(), mail), "");
  const auto mails = sink.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].helo, "zep-card");
  EXPECT_EQ(mails[0].from, "<zep@card.test>");
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<root@example.test>"});
  // The sink keeps the text as it was sent, so the doubled dot is still there. SMTP receivers
  // strip it, since a line with a lone dot would end the message. Each LF of the body has become
  // CR LF.
  EXPECT_EQ(mails[0].data,
            "From: <zep@card.test>\r\nTo: <root@example.test>\r\nSubject: Test alert\r\n\r\n"
            "first line\r\n..starts with a dot\r\nlast\r\n");
}

TEST(MailClient, Failures) {
  // The argument makes the sink refuse recipients that begin with this text, and its 550 answer
  // must reach the caller's error text.
  ssltest::SmtpSink sink("nobody@");
  zep::emu::smtp::Mail mail{"zep", "zep@card.test", "nobody@example.test", "s", "b\n"};
  EXPECT_EQ(zep::emu::smtp::send("127.0.0.1", sink.port(), mail),
            "SMTP server 127.0.0.1 refused: 550 no such user here");
  EXPECT_TRUE(sink.mails().empty());

  uint16_t port = 0;
  // Holding the port keeps another process from taking it, while the missing listen makes the
  // connection fail.
  const int fd = ssltest::bindLoopback(SOCK_STREAM, port);  // bound, never listening
  EXPECT_NE(zep::emu::smtp::send("127.0.0.1", port, mail).find("cannot connect"), std::string::npos);
  ::close(fd);
}

// A server that offers STARTTLS gets the mail over TLS only, on either
// loopback address family.
TEST(MailClient, SwitchesToTlsWhenTheServerOffersIt) {
  struct Case {
    int family;
    const char *server;
  };
  // The sink's address family has to match the literal address that the client connects to.
  for (const Case c : {Case{AF_INET, "127.0.0.1"}, Case{AF_INET6, "::1"}}) {
    SCOPED_TRACE(c.server);
    ssltest::StartTlsSink sink(c.family);
    ASSERT_TRUE(sink.ok());
    zep::emu::smtp::Mail mail{"zep-card", "zep@card.test", "root@example.test", "Test alert", "over TLS\n"};
    EXPECT_EQ(zep::emu::smtp::send(c.server, sink.port(), mail), "");
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].tls);
    const auto &commands = mails[0].commands;
    // Stops the test before the indexed reads below if the dialogue was shorter.
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "EHLO zep-card");
    EXPECT_EQ(commands[1], "STARTTLS");
    // What the server announced before the TLS handshake no longer counts, so SMTP has the client
    // greet again.
    EXPECT_EQ(commands[2], "EHLO zep-card") << "the greeting is made again over TLS";
    EXPECT_NE(mails[0].data.find("\r\n\r\nover TLS\r\n"), std::string::npos) << mails[0].data;
  }
}

// Whatever CR and LF the card's texts hold, the mail keeps its three headers
// and its whole body, goes to its one recipient, and the dialogue gets no
// command of theirs.
TEST(MailClient, ConfiguredTextCannotAddHeadersOrEndTheMailEarly) {
  struct Case {
    const char *what;
    zep::emu::smtp::Mail mail;
  };
  // Each row puts line ends into one text, the subject, the body or the greeting name, and leaves
  // the addresses valid, so the mail must still be delivered.
  const Case cases[] = {
      {"a header in the subject",
       {"zep", "zep@card.test", "root@example.test", "Alert\r\nBcc: evil@example.test", "b\n"}},
      {"the headers ended in the subject",
       {"zep", "zep@card.test", "root@example.test", "Alert\n\nforged body", "b\n"}},
      {"a bare CR in the subject",
       {"zep", "zep@card.test", "root@example.test", "Alert\rBcc: evil@example.test", "b\n"}},
      {"the message ended in the body",
       {"zep", "zep@card.test", "root@example.test", "s", "b\r\n.\r\nRCPT TO:<evil@example.test>\n"}},
      {"a bare CR dot in the body", {"zep", "zep@card.test", "root@example.test", "s", "b\r.\rQUIT\n"}},
      {"a command in the greeting name",
       {"zep\r\nRCPT TO:<evil@example.test>", "zep@card.test", "root@example.test", "s", "b\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ssltest::SmtpSink sink;
    ASSERT_TRUE(sink.ok());
    zep::emu::smtp::Mail mail = c.mail;
    // A mark behind the row's own text. If an inner line end or dot ended the message early, it
    // would not reach the sink.
    mail.body += "the end\n";
    EXPECT_EQ(zep::emu::smtp::send("127.0.0.1", sink.port(), mail), "");
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"<root@example.test>"});
    // None of the characters that could start a new line or form a further command may be left in
    // the greeting name.
    EXPECT_EQ(mails[0].helo.find_first_of("\r\n<>: "), std::string::npos) << mails[0].helo;
    const std::string &data = mails[0].data;
    const std::size_t headersEnd = data.find("\r\n\r\n");
    ASSERT_NE(headersEnd, std::string::npos);
    // The 2 keeps the CR LF of the last header, so that three headers count as three line feeds.
    const std::string headers = data.substr(0, headersEnd + 2);
    EXPECT_EQ(std::count(headers.begin(), headers.end(), '\n'), 3) << headers;
    // The text "Bcc:" may remain within the subject line, but it must not stand at the start of a
    // line.
    EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
    // Both searches start behind the blank line, 4 characters on from headersEnd. Equal positions
    // mean that the first CR of the body belongs to a CR LF.
    EXPECT_EQ(data.find('\r', headersEnd + 4), data.find("\r\n", headersEnd + 4)) << "no bare CR";
    EXPECT_NE(data.find("the end\r\n"), std::string::npos) << data;
  }
}

TEST(MailClient, AnAddressWithALineEndIsNotSent) {
  ssltest::SmtpSink sink;
  ASSERT_TRUE(sink.ok());
  // Addresses are refused rather than cleaned as the subject and greeting name are. One line end
  // at the end is enough for that, and so is an empty address.
  for (const char *to : {"root@example.test>\r\nRCPT TO:<evil@example.test", "root@example.test\n", ""}) {
    zep::emu::smtp::Mail mail{"zep", "zep@card.test", to, "s", "b\n"};
    EXPECT_EQ(zep::emu::smtp::send("127.0.0.1", sink.port(), mail), "invalid e-mail address");
  }
  // The sender's address is held to the same rule as the recipient's.
  zep::emu::smtp::Mail mail{"zep", "zep@card.test\r\nRSET", "root@example.test", "s", "b\n"};
  EXPECT_EQ(zep::emu::smtp::send("127.0.0.1", sink.port(), mail), "invalid e-mail address");
  EXPECT_TRUE(sink.mails().empty());
}

}  // namespace
