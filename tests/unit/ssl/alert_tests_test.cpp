// SPDX-License-Identifier: Apache-2.0
// The alert tests: the trap entry check and the command lines sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt.h"

namespace {

using ssltest::call;
using ssltest::ScriptedCard;
using zeptest::Output;
using zeptest::Reply;

// Drives the testtrap, testemail, testalphapage and testnumpage handlers against a scripted card
// and compares the return code, the printed text and the card's log. A testtrap run checks the
// index, reads the trap's enable and destination objects, and then sends one testalert line. The
// other three handlers pass their words on behind a type switch. Objects are keyed by group, field
// and trap index, so the enable flag of trap 5 is logged as 9/4/5.
constexpr int kTraps = 9, kDest = 3, kEnable = 4;

TEST(TestTrap, IndexIsRequiredAndInRange) {
  struct Case {
    std::vector<std::string> words;
    std::string text;
  };
  // 0 and 17 lie just outside the range, and a word that is no number gets the same message. A
  // bare -i fails earlier, in the option parsing, and so has another text than a missing option.
  const std::vector<Case> cases = {
      {{"testtrap", "-i", "0"}, "ERROR: invalid index specified. Index must be 1-16\n"},
      {{"testtrap", "-i", "17"}, "ERROR: invalid index specified. Index must be 1-16\n"},
      {{"testtrap", "-i", "x"}, "ERROR: invalid index specified. Index must be 1-16\n"},
      {{"testtrap"}, "ERROR: testrap requires an index parameter: testtrap -i <1-16>\n"},
      {{"testtrap", "-i"}, "zepctl testtrap: ERROR: option requires an argument -- i\n"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    Output out;
    EXPECT_EQ(call(spadm_cmd_testtrap, c.words), 255) << c.text;
    EXPECT_EQ(out.text(), c.text);
    // The log also records object reads, so an empty one proves that the index is refused before
    // the card is touched.
    EXPECT_TRUE(card.log.empty());
  }
}

TEST(TestTrap, SendsOnlyForAnEnabledEntryWithADestination) {
  struct Case {
    Reply enable, dest;
    bool sent;
  };
  const std::vector<Case> cases = {
      {{"1"}, {"127.0.0.1"}, true},
      {{"TRUE1"}, {"10.0.0.9"}, true},  // a "1" anywhere counts
      {{"1"}, {""}, false},
      {{"0"}, {"127.0.0.1"}, false},
      {{"1", 1}, {"127.0.0.1"}, true},  // the firmware's codes are not looked at
      {{"", 1}, {"", 1}, false},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.objects[{kTraps, kEnable, 5}] = c.enable;
    card.objects[{kTraps, kDest, 5}] = c.dest;
    // Scripted for the refused rows too, so there it is the handler that holds the line back. The
    // space after the last word belongs to the line.
    card.on("testalert -t -i 5 ", {{"Trap sent to 127.0.0.1\n"}});
    Output out;
    const int result = call(spadm_cmd_testtrap, {"testtrap", "-i", "5"});
    if (c.sent) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out.text(), "Trap sent to 127.0.0.1\n");
      EXPECT_EQ(card.lines(), std::vector<std::string>{"testalert -t -i 5 "});
    } else {
      EXPECT_EQ(result, 255) << c.enable.text << "/" << c.dest.text;
      EXPECT_EQ(out.text(),
                "ERROR: trap with index 5 is not configured properly.\nPlease make sure the "
                "specified trap is configured and enabled\n");
      EXPECT_TRUE(card.lines().empty());
    }
    EXPECT_EQ(card.log.front(), "get 9/4/5") << "enable read first";
  }
}

TEST(TestTrap, TransportFailureOfAReadEnds) {
  ScriptedCard card;
  card.objects[{kTraps, kEnable, 2}] = {"1"};
  // The third field is the transport's status. Unlike the firmware code in the second field, which
  // the table above shows being ignored, it ends the command and becomes its result.
  card.objects[{kTraps, kDest, 2}] = {"", 0, 569};
  Output out;
  EXPECT_EQ(call(spadm_cmd_testtrap, {"testtrap", "-i", "2"}), 569);
  EXPECT_TRUE(card.lines().empty());
}

TEST(AlertTests, PrefixesAndFirmwareAnswers) {
  struct Case {
    int (*handler)(int, char **);
    std::vector<std::string> words;
    std::string line;
  };
  // The words of the last row would make a line of 264 characters: 13 for "testalert -e ", 250 for
  // the word and 1 for the closing space. The card gets "!?" in its place.
  const std::vector<Case> cases = {
      {spadm_cmd_testemail, {"testemail", "-i", "2"}, "testalert -e -i 2 "},
      {spadm_cmd_testalphapage, {"testalphapage", "-u", "root"}, "testalert -a -u root "},
      {spadm_cmd_testnumpage, {"testnumpage", "-i", "3", "-x"}, "testalert -n -i 3 -x "},
      {spadm_cmd_testemail, {"testemail"}, "testalert -e "},
      {spadm_cmd_testemail, {"testemail", std::string(250, 'w')}, "!?"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    card.on(c.line, {{"ERROR: no modem installed\n", 12}});
    Output out;
    // The firmware's code 12 is returned unchanged, and its text is printed behind the name of the
    // command that was typed.
    EXPECT_EQ(call(c.handler, c.words), 12) << c.line;
    EXPECT_EQ(card.lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(out.text(), "zepctl " + c.words[0] + ": Firmware: ERROR: no modem installed\n");
  }
}

}  // namespace
