// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scripted_library.h"
#include "xt/session_steps.h"
#include "zep/zepctlxt.h"

namespace {

using zep::xt::DetectResult;

// Feeds detectPlatform scripted answers for three controller objects (type, name and number) and
// checks its result, card_type and the printed text. Each row gets its own ScriptedLibrary, and an
// empty optional leaves that object unscripted. The second test covers the flag that lets help be
// shown although the card cannot be read.
struct Case {
  const char *what;
  std::optional<zeptest::Reply> type, name, number;
  DetectResult result;
  int card;
  std::string output;
};

TEST(PlatformDetection, FromTypeNameAndNumber) {
  const std::string noNumber = " ERROR: Unable to get KORVA platform type\n";
  // Types 3 and 5 decide alone. Type 4 is shared, so the name decides; an unreadable name settles
  // on CARD_PELO_MC, while a readable one without a match falls through to the number. Type 7 goes
  // straight to the number, where "04" gives the same card as 4 would. A refused type still ends
  // as Done, with card_type 0 and nothing printed.
  const Case cases[] = {
      {"type 3", zeptest::Reply{"3"}, {}, {}, DetectResult::Done, CARD_KORVA3, ""},
      {"type 5", zeptest::Reply{"5"}, {}, {}, DetectResult::Done, CARD_KORVA4, ""},
      {"type 0x5", zeptest::Reply{"0x5"}, {}, {}, DetectResult::Done, CARD_KORVA4, ""},
      {"XT by name", zeptest::Reply{"4"}, zeptest::Reply{"Korva III/XT"}, {}, DetectResult::Done, CARD_KORVA3XT, ""},
      {"name after =", zeptest::Reply{"4"}, zeptest::Reply{"NAME=Pelo/O"}, {}, DetectResult::Done, CARD_PELO_O, ""},
      {"Pelo/MC", zeptest::Reply{"4"}, zeptest::Reply{"Pelo/MC"}, {}, DetectResult::Done, CARD_PELO_MC, ""},
      {"Pelo", zeptest::Reply{"4"}, zeptest::Reply{"Pelo 2"}, {}, DetectResult::Done, CARD_PELO, ""},
      {"name unreadable", zeptest::Reply{"4"}, zeptest::Reply{"", 1}, {}, DetectResult::Done, CARD_PELO_MC, ""},
      {"name without match", zeptest::Reply{"4"}, zeptest::Reply{"Other"}, zeptest::Reply{"0x3"}, DetectResult::Done,
       CARD_PELO, ""},
      {"number 1", zeptest::Reply{"7"}, {}, zeptest::Reply{"1"}, DetectResult::Done, CARD_KORVA3, ""},
      {"number octal", zeptest::Reply{"7"}, {}, zeptest::Reply{"04"}, DetectResult::Done, CARD_PELO_MC, ""},
      {"number 6",
       zeptest::Reply{"7"},
       {},
       zeptest::Reply{"6"},
       DetectResult::Failed,
       0,
       "ERROR: Unknown ZEP platform: 6\n"},
      {"number unreadable", zeptest::Reply{"7"}, {}, {}, DetectResult::Failed, 0, noNumber},
      {"type refused", zeptest::Reply{"3", 4}, {}, {}, DetectResult::Done, 0, ""},
      {"resetting",
       zeptest::Reply{"", 0, ZEP_ST_RESETTING},
       {},
       {},
       DetectResult::Failed,
       0,
       "The ZEP is currently being reset.  Please retry again later.\n"},
      {"unreachable",
       zeptest::Reply{"", 0, ZEP_ST_IO},
       {},
       {},
       DetectResult::Failed,
       0,
       "ERROR: Unable to communicate with ZEP controller. Please make sure that a ZEP\n"
       "controller is present in the server and appropriate software is installed.\n"},
  };
  for (const auto &c : cases) {
    zeptest::ScriptedLibrary fake;
    if (c.type) fake.objects[{1, 2, 0}] = *c.type;
    if (c.name) fake.objects[{1, 6, 0}] = *c.name;
    if (c.number) fake.objects[{17, 7, 0}] = *c.number;
    // card_type is global, so a card found by the row before would otherwise show up in the rows
    // that expect 0.
    card_type = 0;
    g_hdr_str[0] = '\0';
    g_verbo = 3;
    zeptest::Output out;
    DetectResult result = zep::xt::detectPlatform(false);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(card_type, c.card) << c.what;
    EXPECT_EQ(out.text(), c.output) << c.what;
  }
}

TEST(PlatformDetection, HelpAloneIsAnsweredWhenTheCardCannotBeRead) {
  zeptest::ScriptedLibrary fake;
  // The same status makes detectPlatform(false) fail with a message in the table above; with true
  // the result is ShowHelp. The mask is 3, so the empty output means that nothing was printed, not
  // that it was filtered.
  fake.objects[{1, 2, 0}] = {"", 0, ZEP_ST_RESETTING};
  g_verbo = 3;
  zeptest::Output out;
  EXPECT_EQ(zep::xt::detectPlatform(true), DetectResult::ShowHelp);
  EXPECT_EQ(out.text(), "");
}

}  // namespace
