// SPDX-License-Identifier: Apache-2.0
// A card that goes away at any point of an invocation: zepctl says which
// connection was lost and why, and ends with a status of its own instead of
// dying by SIGPIPE (141) without a word.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fake_servers.h"
#include "remote_fixture.h"
#include "support/terminal.h"

namespace {

using zeptest::Card;
using zeptest::GoAway;
using zeptest::Result;
using zeptest::Zepd;

constexpr const char* kPassword = "Rt7-root-secret";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LostConnection, ACardThatGoesAwayIsNamedInEveryStage) {
  Card card("korva3");
  const struct {
    GoAway stage;
    const char* name;
    std::string said;  // after "connection to ADDRESS lost: "
  } cases[] = {
      {GoAway::atConnect, "at connect", "closed by the card during the TLS handshake"},
      {GoAway::afterClientHello, "in the handshake", "closed by the card during the TLS handshake"},
      {GoAway::afterHandshake, "after the handshake", "closed by the card"},
      {GoAway::afterPlatformQuery, "before the command", "closed by the card"},
      // The card's reason, printed without its control characters.
      {GoAway::withReason, "with a reason", "closed by the card (bye?[2J??now)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zeptest::VanishingCard server(card, c.stage);
    zeptest::RunOptions options;
    options.env = {"ZEP_INSECURE=1", "ZEP_CONNECT_TIMEOUT=10", "ZEP_REPLY_TIMEOUT=10"};
    Result r = card.zepctl({"-r", server.address(), "-u", "root", "-p", "x", "getsysinfo"}, options);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(contains(r.out, "connection to " + server.address() + " lost: " + c.said + "\n")) << r.out;
  }
}

// Gone right after the login: the platform query fails, and detection has
// its own fixed message for that; still no silent death.
TEST(LostConnection, ACardGoneAfterTheLoginFailsThePlatformQuery) {
  Card card("korva3");
  zeptest::VanishingCard server(card, GoAway::afterLogin);
  zeptest::RunOptions options;
  options.env = {"ZEP_INSECURE=1"};
  Result r = card.zepctl({"-r", server.address(), "-u", "root", "-p", "x", "getsysinfo"}, options);
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(contains(r.out, "ERROR: Unable to communicate with ZEP controller")) << r.out;
}

// A listing stopped at "[more]" while the card goes away; the next page's
// request finds the connection gone.
class LostAtMore : public ::testing::Test {
 protected:
  LostAtMore() : card_("korva3") {
    zeptest::setUser(card_, "root", kPassword, "0x1ff");
    Result fill = card_.zepd({"log", "fill", "--sel", "300"});
    EXPECT_EQ(fill.status, 0) << fill.err;
  }

  // Runs a paged getsel against `address` on a terminal, calls `goAway`
  // at the first "[more]", then pages on; the screen and the exit status.
  std::pair<std::string, int> pageThrough(const std::string& address, const std::function<void()>& goAway) {
    std::vector<std::string> env = card_.env();
    env.push_back("ZEP_INSECURE=1");
    zeptest::Terminal term(
        {zeptest::binPath("zepctl"), "-r", address, "-u", "root", "-p", kPassword, "getsel", "-A", "-m"}, env);
    EXPECT_TRUE(term.waitFor("[more]")) << term.screen();
    goAway();
    for (int page = 0; page < 20 && !term.waitFor("lost", 200); ++page) term.type("\n");
    return {term.screen(), term.wait()};
  }

  Card card_;
};

TEST_F(LostAtMore, EachWayTheCardGoesAwayIsReported) {
  struct Case {
    const char* name;
    std::vector<std::string> serveOptions;
    bool viaProxy;
    // What happens at "[more]"; the proxy, when there is one, is given.
    std::function<void(Zepd&, zeptest::CuttingProxy*)> goAway;
    std::string why;
  };
  const Case cases[] = {
      {"connection closed", {}, true, [](Zepd&, zeptest::CuttingProxy* proxy) { proxy->cut(); }, "closed by the card"},
      {"connection reset",
       {},
       true,
       [](Zepd&, zeptest::CuttingProxy* proxy) { proxy->cut(true); },
       "closed by the card"},
      {"zepd stopped",
       {},
       false,
       [](Zepd& zepd, zeptest::CuttingProxy*) { EXPECT_EQ(zepd.stop(), 0); },
       "closed by the card"},
      {"idle timeout",
       {"--idle-timeout", "1"},
       false,
       [](Zepd& zepd, zeptest::CuttingProxy*) {
         // zepd logs the close; waiting for that line has a deadline.
         for (int i = 0; i < 100 && !contains(zepd.log(), "idle, closing"); ++i) {
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
         EXPECT_TRUE(contains(zepd.log(), "idle, closing")) << zepd.log();
       },
       "closed by the card (idle for 1 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zepd zepd(card_, c.serveOptions);
    std::unique_ptr<zeptest::CuttingProxy> proxy;
    if (c.viaProxy) proxy = std::make_unique<zeptest::CuttingProxy>(zepd.port());
    const std::string address = proxy ? proxy->address() : zepd.address();
    auto [screen, status] = pageThrough(address, [&] { c.goAway(zepd, proxy.get()); });
    EXPECT_NE(status, 141) << screen;
    EXPECT_EQ(status, 255) << screen;
    EXPECT_TRUE(contains(screen, "connection to " + address + " lost: " + c.why)) << screen;
  }
}

}  // namespace
