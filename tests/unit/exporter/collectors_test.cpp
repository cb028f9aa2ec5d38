// SPDX-License-Identifier: Apache-2.0
// The collectors against a scripted card: what they read from its replies,
// and how many exchanges a probe costs.
#include <gtest/gtest.h>

#include <cmath>

#include <map>

#include "exporter/card_replies.h"
#include "exporter/collectors.h"
#include "support/process.h"

namespace zep::exporter {
namespace {

// Runs the exporter's collectors against an in-memory CardLink with fixed replies, then looks for
// expected lines in the exposition text. korva3 builds a card that answers every command of a full
// probe; a test edits its replies before calling runCollectors, which asks the card and fills the
// Exposition. The log of commands kept by ScriptedCard lets tests check which were sent and how
// many. Where the format matters, the text also goes to promtool on standard input, so
// /usr/bin/promtool must be installed.
zeptest::Result promtoolCheck(const std::string &text) {
  zeptest::RunOptions options;
  options.input = text;
  return zeptest::run({"/usr/bin/promtool", "check", "metrics"}, options);
}

// Replies are found by the exact command text, flags and spacing included. A command or object
// without an entry gives nullopt, which is how a test makes the card refuse.
class ScriptedCard : public CardLink {
 public:
  std::map<std::string, std::string> replies;
  std::map<std::pair<int, int>, std::string> objects;
  std::vector<std::string> asked;
  bool down = false;

  std::optional<std::string> command(const std::string &text) override {
    // Logged before the lookup, so a refused command counts as an exchange too. Object reads are
    // not logged.
    asked.push_back(text);
    const auto it = replies.find(text);
    if (it == replies.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> object(int group, int object) override {
    const auto it = objects.find({group, object});
    if (it == objects.end()) return std::nullopt;
    return it->second;
  }
  bool alive() const override { return !down; }
};

// A Korva 3 card with records in both logs, as its firmware answers.
ScriptedCard korva3() {
  // The totals and the follow-up commands belong together. Three SEL records put the newest at "-s
  // 2", counting from 0; four log records starting at 0x11 put the newest at 0x11 + 3 = 0x14.
  // Change a total and the matching command must change as well, or it finds no reply.
  ScriptedCard card;
  card.objects = {{{1, 2}, "0x03"}, {{1, 6}, "Korva 3"}};
  card.replies = {
      {"getsysinfo",
       "ZEP Information:\nFirmware Version        = 3.20 (Build 07)\nPlatform                = Korva 3\n"
       "System Model            = ZS-2650 Server\nPower Status            = OFF\n"},
      {"getfanspeed",
       "Fan  Name           Speed      Status\n1    CPU            4320 RPM   OK\n"
       "2    System         3960 RPM   Critical\n"},
      {"getpwrinfo", "Supply  State     Input  Capacity  Status\nPS 1    Present   AC     450 W     OK\n"},
      {"getk3sensors -A -E", "1,ZEP Board Temp,38,C,OK,5,70\n2,ZEP 3.3V,3.31,V,OK,3.00,3.60\n"},
      {"getsel -i", "Total SEL Records: 3\n"},
      {"getsel -A -s 2 -c 1", "3|2026-12-25 19:55:31|Critical|Voltage|PS1 12V lower critical\n\n1\n"},
      {"getkorvalog -R -i", "Total Records: 4\r\n"},
      {"getkorvalog -R -A -c 1", "0x00000011|2026-12-25 19:00:00|firmware|started\nNEXTRECORD=0x00000012\n"},
      {"getkorvalog -R -A -s 0x14 -c 1", "0x00000014|2026-12-25 19:55:14|config|set\nNEXTRECORD=0x00000000\n"},
      {"getssninfo", "Session table summary status:\n 2 VALID\n 14 AVAILABLE\n"},
      {"sslcertview", "Valid From       : Dec 25 18:55:14 2026 GMT\nValid To         : Dec 22 19:55:14 2036 GMT\n"},
  };
  return card;
}

TEST(Collectors, ReadTheCardsRepliesIntoMetrics) {
  ScriptedCard card = korva3();
  Exposition out;
  runCollectors(card, {}, out);
  const std::string text = out.text();
  // Times are read as UTC: 2026-12-25 19:55:31 becomes 1798228531, and the log's newest record, 17
  // seconds earlier, 1798228514. The threshold 3.60 appears as 3.6000000000000001 because it is
  // printed with 17 significant digits. The bios label is empty since the getsysinfo reply has no
  // such line.
  for (const char *line : {
           "zep_card_info{firmware=\"3.20 (Build 07)\",platform=\"Korva 3\",model=\"ZS-2650 Server\",bios=\"\"} 1\n",
           "zep_power_on 0\n",
           "zep_sensor_value{name=\"CPU\",type=\"fan\",unit=\"rpm\"} 4320\n",
           "zep_sensor_status{name=\"System\",type=\"fan\",status=\"Critical\"} 1\n",
           "zep_sensor_value{name=\"ZEP Board Temp\",type=\"temperature\",unit=\"celsius\"} 38\n",
           "zep_sensor_threshold{name=\"ZEP 3.3V\",type=\"voltage\",level=\"upper_critical\"} 3.6000000000000001\n",
           "zep_power_supply_capacity_watts{name=\"PS 1\"} 450\n",
           "zep_sel_entries 3\n",
           "zep_sel_newest_entry_critical 1\n",
           "zep_sel_newest_entry_timestamp_seconds 1798228531\n",
           "zep_log_entries 4\n",
           "zep_log_newest_entry_timestamp_seconds 1798228514\n",
           "zep_sessions_active 2\n",
           "zep_certificate_not_after_timestamp_seconds 2113588514\n",
           "zep_collector_success{collector=\"certificate\"} 1\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
  // The searches above would miss a malformed line elsewhere, so the whole text is checked as
  // well.
  const zeptest::Result r = promtoolCheck(text);
  EXPECT_EQ(r.status, 0) << text << r.out << r.err;
}

// A probe asks no more than the table says: the exchanges do not grow
// unnoticed when a collector changes.
TEST(Collectors, AProbeCostsTheExchangesTheTableCounts) {
  ScriptedCard card = korva3();
  Exposition out;
  runCollectors(card, {}, out);
  int documented = 0;
  for (const Collector &c : collectorTable()) documented += c.exchanges;
  // Six commands are asked once, the SEL takes two and the log three, which makes 11. The fixed
  // number below also catches a change made to the collectors and the table together.
  EXPECT_EQ(static_cast<int>(card.asked.size()), documented);
  EXPECT_EQ(documented, 11);
}

TEST(Collectors, OnlyTheNamedOnesRunAndAPlainFormCardGetsNoRFlag) {
  ScriptedCard card = korva3();
  card.objects = {{{1, 2}, "0x04"}, {{1, 6}, "Korva 4"}};
  // With a total of 0 there is no newest record to fetch, so each log costs one command.
  card.replies["getsel -i"] = "Total SEL Records: 0\n";
  card.replies["getkorvalog -i"] = "Total Records: 0\r\n";
  // Naming collectors limits the run to them; the empty list in the other tests runs the whole
  // table.
  const std::string_view names[] = {"sel", "board", "zeplog"};
  Exposition out;
  runCollectors(card, names, out);
  // Comparing the whole list also shows that "board" sends no command to this card.
  EXPECT_EQ(card.asked, (std::vector<std::string>{"getsel -i", "getkorvalog -i"}));
  EXPECT_NE(out.text().find("zep_sel_entries 0\n"), std::string::npos);
}

// A collector whose card refuses half way adds none of its series, only
// its failure; one the card answers with nonsense does the same.
TEST(Collectors, AFailedCollectorAddsOnlyItsFailure) {
  ScriptedCard card = korva3();
  // The count command still answers, so the total of 3 is known before the second SEL command
  // fails. That zep_sel_entries is missing even so shows that partial results are dropped.
  card.replies.erase("getsel -A -s 2 -c 1");
  card.replies["sslcertview"] = "Valid To : never\n";
  Exposition out;
  runCollectors(card, {}, out);
  const std::string text = out.text();
  EXPECT_EQ(text.find("zep_sel_entries"), std::string::npos);
  EXPECT_NE(text.find("zep_collector_success{collector=\"sel\"} 0"), std::string::npos);
  EXPECT_NE(text.find("zep_collector_success{collector=\"certificate\"} 0"), std::string::npos);
  // One collector's failure must not stop the others.
  EXPECT_NE(text.find("zep_collector_success{collector=\"sessions\"} 1"), std::string::npos);
}

TEST(CardReplies, HostileRepliesGiveNothingOrBoundedValues) {
  // Twenty nines exceed the largest 64-bit value, so the number must be rejected, not wrapped or
  // clipped.
  EXPECT_FALSE(readTotal("Total SEL Records: 99999999999999999999\n"));
  EXPECT_FALSE(readTotal("garbage"));
  EXPECT_FALSE(readFirstRecord("x|2026-13-45 99:99:99|Info|a\n", true));
  EXPECT_FALSE(readActiveSessions(""));
  EXPECT_TRUE(readBoardSensors("1,a,notanumber,C,OK\n2,b,1,Q,OK\n").empty());
  // The quotes and the escape sequence in the name must not stop the row from being read; promtool
  // then checks that the name is still a valid label in the output.
  const auto fans = readFans("1    \"CPU\"\x1b[2J  100 RPM   OK\n");
  ASSERT_EQ(fans.size(), 1u);
  Exposition out;
  out.family("zep_sensor_value", MetricType::gauge, "v");
  out.sample("zep_sensor_value", {{"name", fans[0].name}}, fans[0].value);
  const zeptest::Result r = promtoolCheck(out.text());
  EXPECT_EQ(r.status, 0) << out.text() << r.err;
}

}  // namespace
}  // namespace zep::exporter
