// The certificate subcommands against a card served by zepd: refused over
// the older transport of a card that is not a Korva 4, and on a Korva 4 the
// uploaded certificate is the one the next connection is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_objects.h"
#include "served_card.h"
#include "support/process.h"

namespace {

using zeptest::Result;
using zeptest::RunOptions;
using zeptest::TempDir;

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
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
           "-days", "30", "-subj", "/CN=Zeptest Remote CA"},
          work.path());
  const std::vector<std::string> pinnedByCa = {"ZEP_CA_FILE=" + work.file("ca.crt")};
  const std::vector<std::string> unverified = {"ZEP_INSECURE=1"};

  Result before = served.zepctl({"getsysinfo", "-d"}, pinnedByCa);
  EXPECT_NE(before.status, 0) << "the card's own certificate is not from the test CA";
  EXPECT_NE(before.out.find("not trusted by ZEP_CA_FILE"), std::string::npos) << before.out;

  Result r = served.zepctl({"sslcsrgen", "-f", "zep.csr"}, unverified, work.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  zeptest::writeFile(work.file("san.ext"), "subjectAltName=IP:127.0.0.1\n");
  openssl({"x509", "-req", "-in", "zep.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
           "-extfile", "san.ext", "-out", "zep.crt", "-days", "30"},
          work.path());
  r = served.zepctl({"sslcertupload", "-t", "1", "-f", "zep.crt"}, unverified, work.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  Result after = served.zepctl({"getsysinfo", "-d"}, pinnedByCa);
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  r = served.zepctl({"sslcertview", "-t", "1"}, pinnedByCa);
  EXPECT_NE(r.out.find("Issuer           : CN = Zeptest Remote CA\n"), std::string::npos) << r.out;
}

}  // namespace
