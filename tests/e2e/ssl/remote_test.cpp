// SPDX-License-Identifier: Apache-2.0
// The certificate subcommands against a card served by zepd: refused over
// the older transport of a card that is not a Korva 4, and on a Korva 4 the
// uploaded certificate is the one the next connection is shown.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "card_objects.h"
#include "served_card.h"
#include "support/process.h"

namespace {

using zeptest::Result;
using zeptest::RunOptions;
using zeptest::TempDir;

// Drives zepctl over the network against a ServedCard and follows which certificate the client
// accepts. The RemoteSsl tests cover a model where the commands are refused and one where an
// uploaded certificate replaces the card's own, judged by a client that trusts one CA file. The
// RemotePins tests use no such setting and watch the known_hosts file instead, where a line holds
// an address and a fingerprint. Each sequence depends on its order, as every connection is judged
// by what the previous steps left on the card or in that file.
Result openssl(const std::vector<std::string> &args, const std::string &cwd) {
  std::vector<std::string> argv = {"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.cwd = cwd;
  options.fastSleep = false;
  Result r = zeptest::run(argv, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r;
}

TEST(RemoteSsl, OlderTransportToAnotherCardIsRefusedBeforeAnything) {
  ssltest::ServedCard served("korva3");
  // No file or type is given, so the refusal has to come ahead of any complaint about the
  // arguments.
  for (const char *command : {"sslcsrgen", "sslcertupload", "sslcertdownload"}) {
    Result r = served.zepctl({command}, {"ZEP_INSECURE=1"});
    EXPECT_EQ(r.status, 255) << command << ": " << r.out << r.err;
    EXPECT_EQ(r.out,
              "ERROR: Specified command is not supported remotely with target \nZEP "
              "configuration\n")
        << command;
  }
}

TEST(RemoteSsl, UploadedCertificateIsPresentedFromTheNextConnectionOn) {
  ssltest::ServedCard served("korva4");
  TempDir work;
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "30",
           "-subj", "/CN=Zeptest Remote CA"},
          work.path());
  // Two ways to connect: the first accepts only certificates from the test CA, the second skips
  // the check and is needed while the card still presents its own certificate.
  const std::vector<std::string> pinnedByCa = {"ZEP_CA_FILE=" + work.file("ca.crt")};
  const std::vector<std::string> unverified = {"ZEP_INSECURE=1"};

  // The baseline: without this failure, the success after the upload would not prove that the
  // certificate had changed.
  Result before = served.zepctl({"getsysinfo", "-d"}, pinnedByCa);
  EXPECT_NE(before.status, 0) << "the card's own certificate is not from the test CA";
  EXPECT_NE(before.out.find("not trusted by ZEP_CA_FILE"), std::string::npos) << before.out;

  Result r = served.zepctl({"sslcsrgen", "-f", "zep.csr"}, unverified, work.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The client reaches the card by IP address, so the certificate must name that address. Signing
  // with x509 -req adds only the extensions it is given in a file.
  zeptest::writeFile(work.file("san.ext"), "subjectAltName=IP:127.0.0.1\n");
  openssl({"x509", "-req", "-in", "zep.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-extfile",
           "san.ext", "-out", "zep.crt", "-days", "30"},
          work.path());
  r = served.zepctl({"sslcertupload", "-t", "1", "-f", "zep.crt"}, unverified, work.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // Same command and same trust as the failed call before the upload; only the card's certificate
  // is different now.
  Result after = served.zepctl({"getsysinfo", "-d"}, pinnedByCa);
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  r = served.zepctl({"sslcertview", "-t", "1"}, pinnedByCa);
  EXPECT_NE(r.out.find("Issuer           : CN = Zeptest Remote CA\n"), std::string::npos) << r.out;
}

// "sha256:HEX" of a PEM certificate file, as the pins are written.
std::string pinOf(const std::string &certificate) {
  // Runs in the root directory, so the path has to be absolute.
  Result r = openssl({"x509", "-in", certificate, "-noout", "-fingerprint", "-sha256"}, "/");
  std::string hex;
  // Cutting at the equals sign matters because the label in front has hex digits of its own. The
  // colons are dropped by the digit test: "sha256 Fingerprint=0a:BC" would become "sha256:0ABC".
  for (char c : r.out.substr(r.out.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(c));
  return "sha256:" + hex;
}

bool contains(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

TEST(RemotePins, ACertificateUploadedOverAPinnedConnectionBecomesThePin) {
  ssltest::ServedCard served("korva4");
  TempDir work;
  const std::string knownHosts = served.card.file(".config/zep/known_hosts");
  // The first contact, with nothing known about the card yet, is what writes the pin checked next.
  Result first = served.zepctl({"getsysinfo"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  // The whole file is compared, so the first contact must leave exactly one line.
  ASSERT_EQ(zeptest::readFile(knownHosts), served.address() + " " + pinOf(served.card.file("server.crt")) + "\n");

  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "30",
           "-subj", "/CN=Zeptest Pin CA"},
          work.path());
  Result r = served.zepctl({"sslcsrgen", "-f", "zep.csr"}, {}, work.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  openssl({"x509", "-req", "-in", "zep.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out", "zep.crt",
           "-days", "30"},
          work.path());
  const std::string uploaded = pinOf(work.file("zep.crt"));
  // The type is written in hex on purpose of the check below: 0x1 must count as type 1 and move
  // the pin just as a plain 1 would.
  r = served.zepctl({"sslcertupload", "-t", "0x1", "-f", "zep.crt"}, {}, work.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "is now its pin")) << r.err;
  // Again the entire file: the old line has been replaced, not kept beside the new one.
  EXPECT_EQ(zeptest::readFile(knownHosts), served.address() + " " + uploaded + "\n");

  // The very next call is shown the new certificate and takes it.
  Result next = served.zepctl({"getsysinfo"});
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  // Silence on standard error shows that the new certificate matched the pin without any notice.
  EXPECT_EQ(next.err, "");
  // A CA certificate (type 2) is not what the card presents: the pin stays.
  r = served.zepctl({"sslcertupload", "-t", "2", "-f", "ca.crt"}, {}, work.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The CA upload succeeded, yet the line still has the fingerprint of zep.crt.
  EXPECT_EQ(zeptest::readFile(knownHosts), served.address() + " " + uploaded + "\n");
}

TEST(RemotePins, AChangedCertificateNamesTheOldAndTheNewFingerprint) {
  ssltest::ServedCard served("korva4");
  const std::string knownHosts = served.card.file(".config/zep/known_hosts");
  // The directory is normally not there before a first connection, and the file cannot be written
  // without it.
  std::filesystem::create_directories(served.card.file(".config/zep"));
  // 64 hex digits are the length of a SHA-256 value, so the pin is well formed and simply does not
  // match the card.
  const std::string old = "sha256:" + std::string(64, 'A');
  zeptest::writeFile(knownHosts, "# pins\n" + served.address() + " " + old + "\n");
  chmod(knownHosts.c_str(), 0600);
  Result r = served.zepctl({"getsysinfo"});
  EXPECT_EQ(r.status, 255);
  // Computed from the certificate the card serves, so the message is checked against the real
  // fingerprint and not against its own wording.
  const std::string now = pinOf(served.card.file("server.crt"));
  EXPECT_TRUE(contains(
      r.out, "certificate of " + served.address() + " changed, now " + now + ", pinned " + old + " in " + knownHosts))
      << r.out;
  // The error itself is expected on standard output, and the advice on how to accept the change on
  // standard error.
  EXPECT_TRUE(contains(r.err, "delete the " + served.address() + " line of " + knownHosts)) << r.err;
}

}  // namespace
