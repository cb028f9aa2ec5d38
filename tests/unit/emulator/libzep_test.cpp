// SPDX-License-Identifier: Apache-2.0
// The controller library's table over the local card: the magic, calls
// before tpOpen, buffer limits, file copies, error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/process.h"
#include "zep/libzep.h"

namespace {

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEP_LOCAL_STATE", dir_.file("card").c_str(), 1);
    lib_ = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
    ASSERT_NE(lib_, nullptr);
  }
  void TearDown() override {
    lib_->tpClose();
    unsetenv("ZEP_LOCAL_STATE");
  }
  zeptest::TempDir dir_;
  LibzepInterface *lib_ = nullptr;
};

TEST_F(Library, MagicAndCallsBeforeOpen) {
  EXPECT_EQ(libzepGetInterface(0), nullptr);
  EXPECT_EQ(libzepGetInterface(LIBZEP_INTERFACE_MAGIC + 1), nullptr);
  char reply[64];
  int code = 0;
  EXPECT_EQ(lib_->sendRecCmd(3, "getsysinfo ", reply, sizeof reply, &code), ZEP_ST_NOT_OPEN);
  EXPECT_EQ(lib_->objectIdGet(3, 1, 2, 0, reply, sizeof reply, &code), ZEP_ST_NOT_OPEN);
  EXPECT_EQ(lib_->putFile(3, "/etc/hostname", "x"), ZEP_ST_NOT_OPEN);
  EXPECT_EQ(lib_->SetHostnameOnKorva(3, "h"), ZEP_ST_NOT_OPEN);
}

TEST_F(Library, RepliesAndValuesAreCutToTheBuffer) {
  ASSERT_EQ(lib_->tpOpen(), 0);
  char big[4096];
  int code = -1;
  ASSERT_EQ(lib_->sendRecCmd(3, "k3debug fwver ", big, sizeof big, &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(big, "FIRMWARE_REVISION=3.20\n");
  char small[8];
  std::memset(small, 'x', sizeof small);
  ASSERT_EQ(lib_->sendRecCmd(3, "k3debug fwver ", small, sizeof small, &code), 0);
  EXPECT_STREQ(small, "FIRMWAR");
  ASSERT_EQ(lib_->objectIdGet(3, 1, 6, 0, small, 4, &code), 0);
  EXPECT_STREQ(small, "Kor");
  EXPECT_EQ(lib_->objectIdSet(3, 1, 6, 0, "Other", &code), 0);
  ASSERT_EQ(lib_->objectIdGet(3, 1, 6, 0, big, sizeof big, &code), 0);
  EXPECT_STREQ(big, "Other");
  EXPECT_EQ(lib_->sendRecCmd(3, nullptr, big, sizeof big, &code), ZEP_ST_BAD_ARGUMENT);
  EXPECT_EQ(lib_->sendRecCmd(3, "x", big, 0, &code), ZEP_ST_BAD_ARGUMENT);
}

TEST_F(Library, FilesTravelBothWays) {
  ASSERT_EQ(lib_->tpOpen(), 0);
  const std::string in = dir_.file("in.pem"), out = dir_.file("out.pem");
  zeptest::writeFile(in, std::string("-----BEGIN\0-----\n", 17));
  ASSERT_EQ(lib_->putFile(3, in.c_str(), "sslcert"), 0);
  ASSERT_EQ(lib_->getFile(3, out.c_str(), "sslcert"), 0);
  EXPECT_EQ(zeptest::readFile(out), zeptest::readFile(in));
  EXPECT_EQ(lib_->getFile(3, out.c_str(), "nosuch"), ZEP_ST_NOT_FOUND);
  EXPECT_EQ(lib_->putFile(3, dir_.file("missing").c_str(), "x"), ZEP_ST_NOT_FOUND);
  EXPECT_EQ(lib_->getFile(3, dir_.file("no/dir/f").c_str(), "sslcert"), ZEP_ST_IO);
}

TEST_F(Library, CloseAfterARemoteConfigurationMakesTheNextOpenLocal) {
  TransportParams p{};
  p.controllerType = 3;
  p.transportKind = ZEP_TRANSPORT_REMOTE;
  p.credentialKind = ZEP_CREDENTIAL_PASSWORD;
  std::strcpy(p.address, "127.0.0.1");
  std::strcpy(p.userName, "root");
  p.port = 9;  // nothing listens there; the configuration is all this needs
  lib_->tpConfigure(&p);
  lib_->tpClose();
  ASSERT_EQ(lib_->tpOpen(), 0);
  char reply[4096];
  int code = -1;
  EXPECT_EQ(lib_->sendRecCmd(3, "k3debug fwver ", reply, sizeof reply, &code), 0);
  EXPECT_STREQ(reply, "FIRMWARE_REVISION=3.20\n");
}

TEST_F(Library, EveryStatusHasAText) {
  char text[256];
  for (int status :
       {ZEP_ST_OK, ZEP_ST_NOT_OPEN, ZEP_ST_BAD_ARGUMENT, ZEP_ST_IO, ZEP_ST_PROTOCOL, ZEP_ST_CONNECT, ZEP_ST_TLS,
        ZEP_ST_AUTH, ZEP_ST_TIMEOUT, ZEP_ST_NOT_FOUND, ZEP_ST_TOO_LARGE, ZEP_ST_STATE, ZEP_ST_NOT_CONFIGURED,
        ZEP_ST_HOST_KEY, ZEP_ST_LOCKED, ZEP_ST_DENIED, ZEP_ST_REFUSED, ZEP_ST_NO_REMOTE, ZEP_ST_RESETTING}) {
    text[0] = '\0';
    EXPECT_EQ(lib_->errorText(status, text, sizeof text), 0) << status;
    EXPECT_GT(std::strlen(text), 0u) << status;
  }
  EXPECT_EQ(lib_->errorText(ZEP_ST_RESETTING, text, sizeof text), 0);
  EXPECT_STREQ(text, "controller is being reset");
  EXPECT_NE(lib_->errorText(4242, text, sizeof text), 0);
  EXPECT_EQ(lib_->errorText(ZEP_ST_RESETTING, text, 5), 0);
  EXPECT_STREQ(text, "cont");
}

TEST_F(Library, HostParametersReadTheHostAndAreRecordedOnTheCard) {
  int32_t utc = 0, offset = 0;
  ASSERT_EQ(lib_->GetOsTime(&utc, &offset), 0);
  EXPECT_NEAR(utc, static_cast<double>(time(nullptr)), 5);
  char name[256];
  ASSERT_EQ(lib_->GetOsHostname(name), 0);
  EXPECT_GT(std::strlen(name), 0u);
  ASSERT_EQ(lib_->GetOsName(name), 0);
  EXPECT_EQ(std::string(name).rfind("Linux ", 0), 0u) << name;
  uint32_t type = 0;
  ASSERT_EQ(lib_->GetOsType(&type), 0);
  EXPECT_NE(type, 0u);
  ASSERT_EQ(lib_->tpOpen(), 0);
  ASSERT_EQ(lib_->SetHostnameOnKorva(3, "db07"), 0);
  ASSERT_EQ(lib_->SetOsNameOnKorva(3, "Linux 6.1"), 0);
  char reply[4096];
  int code = -1;
  ASSERT_EQ(lib_->sendRecCmd(3, "getsysinfo -s ", reply, sizeof reply, &code), 0);
  EXPECT_NE(std::string(reply).find("db07"), std::string::npos) << reply;
  EXPECT_NE(std::string(reply).find("Linux 6.1"), std::string::npos) << reply;
}

}  // namespace
