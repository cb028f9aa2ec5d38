// SPDX-License-Identifier: Apache-2.0
// The host's question before an invocation: zepctlxtGetTransportType asks
// the card named by -r, port included, without logging in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "remote_fixture.h"

namespace {

using GetTransportType = int (*)(int, char**, int*);

GetTransportType hostQuery() {
  static void* library = dlopen((std::string(ZEP_TEST_LIB_DIR) + "/libzepctlxt4.so.6").c_str(), RTLD_NOW);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<GetTransportType>(dlsym(library, "zepctlxtGetTransportType"));
}

int ask(const std::string& address, int& kind) {
  std::vector<std::string> words = {"zepctl", "-r", address, "getsysinfo"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  kind = -1;
  return hostQuery()(static_cast<int>(argv.size()), argv.data(), &kind);
}

TEST(HostQuery, ReportsTheServedCardsKindWithoutALogin) {
  ASSERT_NE(hostQuery(), nullptr) << dlerror();
  zeptest::Card korva3("korva3"), korva4("korva4");
  // No login entries with passwords at all: the question needs none.
  zeptest::Zepd kind3(korva3), kind4(korva4);
  setenv("HOME", korva3.stateDir().c_str(), 1);
  int kind = -1;
  EXPECT_EQ(ask(kind3.address(), kind), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(ask(kind4.address(), kind), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(kind4.log().find("login"), std::string::npos) << kind4.log();
  // Nobody there: the answer is 2, the call itself still succeeds.
  const int port = kind4.port();
  kind4.stop();
  EXPECT_EQ(ask("127.0.0.1:" + std::to_string(port), kind), 0);
  EXPECT_EQ(kind, 2);
}

TEST(HostQuery, TransportKindSetAtInitOverridesThePlatforms) {
  zeptest::Card card("korva3");
  zeptest::Result init =
      card.zepd({"init", "--state", card.stateDir(), "--platform", "korva3", "--force", "--transport-kind", "4"});
  ASSERT_EQ(init.status, 0) << init.err;
  zeptest::Zepd server(card);
  setenv("HOME", card.stateDir().c_str(), 1);
  int kind = -1;
  EXPECT_EQ(ask(server.address(), kind), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(card.zepd({"init", "--state", card.stateDir(), "--force", "--transport-kind", "5"}).status, 2);
}

}  // namespace
