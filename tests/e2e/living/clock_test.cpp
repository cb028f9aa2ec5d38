// SPDX-License-Identifier: Apache-2.0
// zepd clock: the card's time moves without waiting, for every process that
// has the card open, from its next operation on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/card.h"
#include "emulator/fault_table.h"
#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

std::unique_ptr<zep::emu::Card> openCard(const Card &card) {
  std::unique_ptr<zep::emu::Card> open;
  EXPECT_EQ(zep::emu::Card::open(card.stateDir(), open), 0);
  return open;
}

Result clock(const Card &card, std::vector<std::string> words) {
  words.insert(words.begin(), {"clock", "--state", card.stateDir()});
  return card.zepd(words);
}

TEST(ZepdClock, VerbsMoveTheCardsTimeAndSayWhereItIs) {
  Card card("korva3");
  const Result set = clock(card, {"set", "1767225600"});
  ASSERT_EQ(set.status, 0) << set.err;
  // The host's clock may tick between the setting and the saying.
  const long long setTo = std::stoll(set.out.substr(10));
  EXPECT_GE(setTo, 1767225600);
  EXPECT_LE(setTo, 1767225600 + 5);
  EXPECT_EQ(set.out.substr(0, 10), "card time ");
  EXPECT_NE(set.out.find(" (2026-01-01 00:00:0"), std::string::npos) << set.out;
  const Result advanced = clock(card, {"advance", "600"});
  ASSERT_EQ(advanced.status, 0) << advanced.err;
  const long long after = std::stoll(advanced.out.substr(10));
  EXPECT_GE(after, 1767225600 + 600);
  EXPECT_LE(after, 1767225600 + 600 + 5);  // the host's clock ran on meanwhile
  const Result reset = clock(card, {"reset"});
  EXPECT_NE(reset.out.find(", +0 s from the host's clock\n"), std::string::npos) << reset.out;
}

TEST(ZepdClock, WordsNoClockCouldTakeAreRefusedAndChangeNothing) {
  Card card("korva3");
  const struct {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{}, 2},
      {{"stop"}, 2},
      {{"show", "now"}, 2},
      {{"advance"}, 2},
      {{"advance", "-5"}, 2},
      {{"advance", "1e9"}, 2},
      {{"advance", "99999999999999999999"}, 2},
      {{"set", "253402300799"}, 1},  // within the words, beyond the offset the card keeps
      {{"set", "253402300800"}, 2},
      {{"set", "0x10"}, 2},
      {{"set", "1\n2"}, 2},
      {{"reset", "1"}, 2},
  };
  for (const auto &c : cases) {
    const Result r = clock(card, c.words);
    EXPECT_EQ(r.status, c.status) << (c.words.empty() ? "" : c.words.front()) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_NE(clock(card, {"show"}).out.find(", +0 s from"), std::string::npos);
  Card none;
  EXPECT_EQ(clock(none, {"advance", "5"}).status, 1);
}

// A time beyond what the card keeps is refused with the figures it keeps,
// and the latest of them is taken.
TEST(ZepdClock, ATimeTooFarSaysWhichTimesTheCardTakes) {
  Card card("korva3");
  ASSERT_EQ(clock(card, {"advance", "6000000000"}).status, 0);  // within reach once, not twice
  for (const std::vector<std::string> &words :
       {std::vector<std::string>{"set", "253402300799"}, {"advance", "6000000000"}}) {
    const Result far = clock(card, words);
    EXPECT_EQ(far.status, 1) << far.err;
    const std::string lead = "zepd clock: the card's time stays within 200 years of the host's clock: set a time from ";
    ASSERT_EQ(far.err.substr(0, lead.size()), lead) << far.err;
    const std::string latest = far.err.substr(far.err.find(" to ") + 4, far.err.find(" (") - far.err.find(" to ") - 4);
    EXPECT_NE(far.err.find(" UTC), or reset the clock\n"), std::string::npos) << far.err;
    const Result taken = clock(card, {"set", latest});
    EXPECT_EQ(taken.status, 0) << latest << "\n" << taken.err;
  }
}

// A card held open, as zepd serve holds it, follows an offset another
// process sets: a fault rule for the next 30 seconds ends as soon as the
// clock is moved past them.
TEST(ZepdClock, AnOpenCardSeesTheMovedClockAtItsNextOperation) {
  Card card("korva3");
  auto open = openCard(card);
  ASSERT_TRUE(open);
  ASSERT_EQ(card.zepd({"fault", "--state", card.stateDir(), "add", "transport", "5", "--seconds", "30"}).status, 0);
  const std::int64_t before = open->now();
  EXPECT_EQ(open->attach(), 5);
  ASSERT_EQ(clock(card, {"advance", "60"}).status, 0);
  EXPECT_EQ(open->attach(), 0);
  EXPECT_GE(open->now() - before, 60);
  EXPECT_LE(open->now() - before, 65);
}

}  // namespace
