// SPDX-License-Identifier: Apache-2.0
// The certificate round trip on an emulated card: the card makes a key and a
// CSR, a test CA signs it with openssl, the certificate goes back to the card
// and comes out again; the refusals a person meets on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "card_objects.h"
#include "support/process.h"
#include "support/row_trace.h"

namespace {

using zeptest::Card;
using zeptest::Result;
using zeptest::RunOptions;
using zeptest::TempDir;

// Takes a card's certificate through its life with zepctl: generate a key and CSR, sign it with
// TestCa, upload, view and download, plus the ways each step can fail. The Certificates fixture
// gives every test a fresh card, a work directory and a CA, and runs zepctl inside that directory,
// so relative file names land there. Waiting is checked through a log instead of a clock: the
// sleeps of zepctl are written to sleepLog, and its exact text tells how often the tool polled or
// retried. The constant is the settings group that setObjects writes to.
constexpr int kSecurity = 18;

// Runs openssl; the test fails when it does.
Result openssl(const std::vector<std::string> &args, const std::string &cwd) {
  std::vector<std::string> argv = {"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.cwd = cwd;
  options.fastSleep = false;
  Result r = zeptest::run(argv, options);
  // Not fatal: the test is marked as failed, but the caller still gets the result and goes on.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r;
}

std::string fingerprint(const std::string &path, const std::string &cwd) {
  // The hash covers the encoded certificate and not the PEM text, so two files with different
  // layout compare equal when they hold the same certificate.
  return openssl({"x509", "-in", path, "-noout", "-fingerprint", "-sha256"}, cwd).out;
}

// A certificate authority of the test's own, in its temporary directory.
struct TestCa {
  TempDir dir;
  TestCa() {
    // -nodes leaves the key without a passphrase, so that sign() can use it without a prompt.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "30",
             "-subj", "/CN=Zeptest CA"},
            dir.path());
  }
  // Signs a CSR file; the certificate's path.
  std::string sign(const std::string &csr, const std::string &name) {
    // Runs in the CA's directory, so ca.crt, ca.key and the output name are relative to it, while
    // a CSR from elsewhere needs an absolute path. -CAcreateserial makes the serial number file
    // when there is none yet.
    openssl({"x509", "-req", "-in", csr, "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out", name, "-days",
             "30"},
            dir.path());
    return dir.file(name);
  }
};

class Certificates : public ::testing::Test {
 protected:
  Card card;
  TempDir work;
  TestCa ca;
  // Built from work, which therefore has to be declared above it.
  std::string sleepLog = work.file("sleeps");

  void SetUp() override {
    // The name and e-mail address set here are looked for in the CSR's subject later. Object 2 is
    // the one that other tests set to 1000 to make generation fail.
    ssltest::setObjects(card, {{kSecurity, 2, 0, "2048"},
                               {kSecurity, 3, 0, "zep7.example.test"},
                               {kSecurity, 4, 0, "Example Org"},
                               {kSecurity, 8, 0, "FI"},
                               {kSecurity, 9, 0, "admin@example.test"}});
  }

  Result zepctl(const std::vector<std::string> &args) {
    RunOptions options;
    options.cwd = work.path();
    options.env = {"ZEP_SLEEP_LOG=" + sleepLog};
    return card.zepctl(args, options);
  }
};

TEST_F(Certificates, CsrSignedByATestCaGoesBackAndComesOut) {
  Result r = zepctl({"sslcsrgen"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SSL CSR successfully generated and downloaded from ZEP\n"), std::string::npos);
  // The whole log is compared, so a second poll or any other sleep would fail the test too.
  EXPECT_EQ(zeptest::readFile(sleepLog), "sleep 20\n") << "one poll found it still running";

  const std::string csr = work.file("sslcsr");
  Result verified = openssl({"req", "-in", csr, "-noout", "-verify", "-subject"}, work.path());
  // Both streams are searched, so it does not matter on which one openssl reports the check.
  EXPECT_NE((verified.out + verified.err).find("verify OK"), std::string::npos);
  EXPECT_NE(verified.out.find("CN = zep7.example.test"), std::string::npos) << verified.out;
  EXPECT_NE(verified.out.find("emailAddress = admin@example.test"), std::string::npos);

  // The certificate carries the public key from the card's CSR, which is what lets the card accept
  // it as type 1, its own certificate.
  const std::string signedCert = ca.sign(csr, "zep7.crt");
  r = zepctl({"sslcertupload", "-t", "1", "-f", signedCert});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "SSL certificate successfully uploaded to ZEP\n");

  r = zepctl({"sslcertview", "-t", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Issuer           : CN = Zeptest CA\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CN = zep7.example.test"), std::string::npos);
  // With -A the values come without the " : " that sets off each label in the plain view.
  r = zepctl({"sslcertview", "-t", "1", "-A"});
  EXPECT_EQ(r.out.find(" : "), std::string::npos) << "no labels: " << r.out;

  r = zepctl({"sslcertdownload", "-t", "1", "-f", "back.pem"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "SSL certificate successfully downloaded from the ZEP\n");
  // What comes back must be the same certificate that was signed, not merely a readable one.
  EXPECT_EQ(fingerprint(work.file("back.pem"), work.path()), fingerprint(signedCert, work.path()));
}

TEST_F(Certificates, CertificatesTheCardRefuses) {
  // Gives the card a key of its own, so that the foreign certificate below is refused for not
  // matching it.
  ASSERT_EQ(zepctl({"sslcsrgen", "-g"}).status, 0);
  // A certificate for a key the card never made.
  openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.csr", "-subj",
           "/CN=other"},
          ca.dir.path());
  // Signed by the same CA as a good certificate would be, so only the key is wrong. The last case
  // reuses it as type 2, where it fails for not being a CA certificate.
  const std::string foreign = ca.sign(ca.dir.file("other.csr"), "other.crt");
  zeptest::writeFile(work.file("junk.pem"), "-----BEGIN CERTIFICATE-----\nnonsense\n");

  struct Case {
    std::vector<std::string> args;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {{"sslcertupload", "-t", "1", "-f", foreign}, "ERROR: the certificate does not match the key of the ZEP's CSR\n"},
      {{"sslcertupload", "-t", "1", "-f", work.file("junk.pem")}, "ERROR: the file is not a valid X.509 certificate\n"},
      {{"sslcertupload", "-t", "2", "-f", foreign},
       "ERROR: the certificate is not a certificate authority's certificate\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    // The log would otherwise still hold the sleeps of the previous case, and the exact comparison
    // below would fail.
    std::remove(sleepLog.c_str());
    Result r = zepctl(c.args);
    EXPECT_EQ(r.status, 8) << r.out;
    EXPECT_EQ(r.out, "zepctl sslcertupload: Firmware: " + c.reply);
    // Six attempts have five pauses between them, hence five lines.
    EXPECT_EQ(zeptest::readFile(sleepLog), "sleep 3\nsleep 3\nsleep 3\nsleep 3\nsleep 3\n")
        << "the request is sent six times, three seconds apart";
  }

  // Has to run before the upload below, while the card holds no CA certificate.
  Result none = zepctl({"sslcertdownload", "-t", "2"});
  EXPECT_NE(none.status, 0);
  EXPECT_EQ(none.out.find("successfully"), std::string::npos) << none.out;

  Result ca2 = zepctl({"sslcertupload", "-t", "2", "-f", ca.dir.file("ca.crt")});
  EXPECT_EQ(ca2.status, 0) << ca2.out;
  Result view = zepctl({"sslcertview", "-t", "2"});
  EXPECT_NE(view.out.find("Subject          : CN = Zeptest CA\n"), std::string::npos) << view.out;
}

TEST_F(Certificates, RefusalsBeforeTheCardIsAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // These end with 255 and the tool's own message, without the "Firmware:" that marks a card's
  // refusal in the test above. The work directory is new, so missing.pem really is missing.
  const std::vector<Case> cases = {
      {{"sslcertupload", "-t", "3"}, "zepctl sslcertupload: ERROR: invalid certificate type\n"},
      {{"sslcertupload", "-t", "x"}, "zepctl sslcertupload: ERROR: invalid certificate type\n"},
      {{"sslcertupload", "-f", "missing.pem"},
       "zepctl sslcertupload: ERROR: cannot open ssl certificate file \"missing.pem\"\n"},
      {{"sslcsrgen", "-g", "-f", "x.csr"}, "sslcsrgen ERROR: -f opts without -u opts\n"},
      {{"sslcertdownload", "-f", std::string(160, 'n')}, "zepctl sslcertdownload: ERROR: filename too long\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    Result r = zepctl(c.args);
    EXPECT_EQ(r.status, 255) << c.out;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(Certificates, FailedGenerationIsReportedNotDownloaded) {
  // Overrides the 2048 from SetUp, so the card accepts the request but the generation ends in
  // failure.
  ssltest::setObjects(card, {{kSecurity, 2, 0, "1000"}});
  Result r = zepctl({"sslcsrgen"});
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("zepctl sslcsrgen: ERROR: SSL CSR generation failed, status = 40040010\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("successfully"), std::string::npos);
  // sslcsr is the name the CSR gets when no -f is given, as the round trip shows.
  EXPECT_FALSE(std::ifstream(work.file("sslcsr")).good()) << "nothing downloaded";
  // Twelve polls of 20 s are four minutes of waiting before the tool gives up.
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "sleep 20\n";
  EXPECT_EQ(zeptest::readFile(sleepLog), twelve);

  // The failure outlives the command that met it: a download on its own reports the same status.
  r = zepctl({"sslcsrgen", "-u"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "zepctl sslcsrgen: ERROR: ssl CSR download failed, rc = 40040010\n");
  r = zepctl({"sslcsrgen", "-s"});
  // Asking for the status succeeded, so the exit status is 0 even though the answer tells of a
  // failure.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0x40040010\r\n");
}

// Standard output holds the card's text only; the words for it go to
// standard error.
TEST_F(Certificates, CsrStatusIsShownAsTheCardSentItAndSaidInWords) {
  // The cases share one card and their order matters. The injected reply has a count of 1 and is
  // used up by the single -s call of its own case; the failure in the last case stays on the card,
  // so nothing can follow that expects a clean status.
  const struct {
    const char *name;
    std::function<void()> setUp;
    const char *out;
    const char *err;
  } cases[] = {
      {"nothing running", [] {}, "0x0\r\n",
       "zepctl sslcsrgen: CSR status 0x0: no generation is running or has failed; the CSR can be downloaded (-u)\n"},
      {"in progress",
       [&] {
         // A fatal assertion leaves only this lambda, not the test, so the loop still goes on to
         // run zepctl.
         ASSERT_EQ(card.zepd({"fault", "add", "command", "sslcsrgen", "--code", "0", "--reply", "0x40040006\\r\\n",
                              "--count", "1"})
                       .status,
                   0);
       },
       "0x40040006\r\n", "zepctl sslcsrgen: CSR status 0x40040006: generation in progress; ask again in a while\n"},
      {"failed",
       [&] {
         ssltest::setObjects(card, {{kSecurity, 2, 0, "1000"}});
         zepctl({"sslcsrgen", "-g"});
       },
       "0x40040010\r\n", "zepctl sslcsrgen: CSR status 0x40040010: the last generation failed; start a new one (-g)\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    Result r = zepctl({"sslcsrgen", "-s"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Needs no CA or settings, so it stays outside the fixture and saves making an RSA key.
TEST(CertificateDownload, APeloOCardCannotHandItsCertificatesOut) {
  Card card("pelo-o");
  Result r = card.zepctl({"sslcertdownload", "-t", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR: SSL certificate download is not supported on the target ZEP\n");
}

}  // namespace
