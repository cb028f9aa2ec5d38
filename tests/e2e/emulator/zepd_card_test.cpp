// SPDX-License-Identifier: Apache-2.0
// zepd's card commands as a user runs them: exit statuses, refusals, and a
// fault rule seen through zepctl.
#include <gtest/gtest.h>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Drives zepd's command line against a card and checks exit statuses and messages, then uses
// zepctl to see what fault rules do to a command. Each test keeps one card throughout, so its
// steps depend on their order: a refused command must leave the card as it was for the next check,
// and rules stay in force until they are cleared.
TEST(ZepdCard, InitShowAndTheirRefusals) {
  Card card("pelo-mc");
  const std::string &dir = card.stateDir();
  // Status 2 goes with a command line zepd can't accept, status 1 with a sound one that the state
  // directory rules out. The trace width 524289 is one above the limit named in its message.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string errPiece;
  } cases[] = {
      {{"init", "--state", dir, "--platform", "korva4"}, 1, "already holds a card"},
      {{"init", "--state", dir, "--platform", "nosuch"}, 2, "unknown platform nosuch"},
      {{"init", "--state"}, 2, "--state needs a value"},
      {{"show", "--state", card.file("none")}, 1, "no card"},
      {{"fault", "--state", dir, "add", "command", "getsysinfo"}, 2, "needs --code"},
      {{"fault", "--state", dir, "add", "object-status", "x"}, 2, "number"},
      {{"fault", "--state", dir, "add", "transport", "515", "--operation", "fly"}, 2, "unknown operation"},
      {{"fault", "--state", dir, "remove"}, 2, "unknown verb"},
      {{"log", "fill", "--state", dir, "--trace-lines", "1", "--trace-width", "524289"}, 2, "from 0 to 524288"},
      {{"nosuch"}, 2, "unknown command"},
      {{}, 2, "usage"},
  };
  for (const auto &c : cases) {
    Result r = card.zepd(c.args);
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]) << ": " << r.err;
    EXPECT_NE(r.err.find(c.errPiece), std::string::npos) << r.err;
  }
  // Comes after the refusals, so it also shows that the refused init for korva4 left the pelo-mc
  // card in place.
  Result shown = card.zepd({"show", "--state", dir});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("platform:  pelo-mc (Pelo/MC)\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("firmware:  2.60"), std::string::npos) << shown.out;
  // The same init as in the first row, now accepted because of --force.
  ASSERT_EQ(card.zepd({"init", "--state", dir, "--platform", "korva4", "--force"}).status, 0);
  EXPECT_NE(card.zepd({"show", "--state", dir}).out.find("korva4 (Korva 4)"), std::string::npos);
}

TEST(ZepdCard, FaultRulesReachZepctlAndAreListedAndCleared) {
  Card card;
  card.zepctl({"getniccfg"});  // the card is made on first use
  // The doubled backslash hands zepd a backslash and an n as two characters. The listing shows
  // them unchanged, while zepctl later prints a real line break.
  Result added = card.zepd(
      {"fault", "add", "command", "getniccfg", "--code", "3", "--reply", "ERROR: NIC busy\\n", "--count", "1"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "#1 command getniccfg: code 3, reply \"ERROR: NIC busy\\n\", 1 uses left\n");
  ASSERT_EQ(card.zepd({"fault", "add", "object-status", "569", "--object", "1.2", "--seconds", "60"}).status, 0);
  Result listed = card.zepd({"fault", "list"});
  EXPECT_NE(listed.out.find("#2 object-status 1.2: status 569"), std::string::npos) << listed.out;
  // The platform read fails first: the card is being reset.
  Result resetting = card.zepctl({"getniccfg"});
  EXPECT_EQ(resetting.out, "The ZEP is currently being reset.  Please retry again later.\n");
  // Both rules have to go: the object-status rule would otherwise keep hiding the reply of the
  // command rule added next.
  ASSERT_EQ(card.zepd({"fault", "clear"}).status, 0);
  EXPECT_EQ(card.zepd({"fault", "list"}).out, "no fault rules\n");
  ASSERT_EQ(card.zepd({"fault", "add", "command", "getniccfg", "--code", "3", "--reply", "ERROR: NIC busy\\n"}).status,
            0);
  Result busy = card.zepctl({"getniccfg"});
  EXPECT_EQ(busy.out, "zepctl getniccfg: Firmware: ERROR: NIC busy\n");
  // The rule's --code comes back as zepctl's own exit status.
  EXPECT_EQ(busy.status, 3);
}

}  // namespace
