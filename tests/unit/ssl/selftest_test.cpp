// SPDX-License-Identifier: Apache-2.0
// selftest_status, test_prop and the pass-through self-test handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_card.h"
#include "support/row_trace.h"
#include "zep/zepctlxt_ssl.h"

namespace {

using ssltest::call;
using ssltest::ScriptedCard;
using zeptest::Output;
using zeptest::Reply;

// The leading number is the state: 0 not run, 1 complete, 2 running. The rest of the first line is
// the text shown after "ERROR..", and the lines after it are printed with -v.
const Reply kRunning{"2 0 Selftest running\nstep 3 of 7\n"};
const Reply kDone{"1 0 Selftest complete\nall steps run\n"};

// Scripts both power-on codes, which the handler reads once the self-test has completed. Rows that
// end while it is still running do not depend on them.
void postCodes(ScriptedCard &card, const char *post, const char *extended) {
  card.on("k3debug propget POST_ERRCODE", {{std::string("POST_ERRCODE=") + post + "\n"}});
  card.on("k3debug propget D_EXT_POST_ERRCODE", {{std::string("D_EXT_POST_ERRCODE=") + extended + "\n"}});
}

TEST(SelftestStatus, Outcomes) {
  struct Case {
    std::vector<std::string> words;
    std::vector<Reply> replies;
    const char *post, *extended;
    int result;
    std::string text;
    // How often the status command must be sent, which also fixes the number of waits.
    size_t queries;
  };
  // The time limit is used up in steps of two seconds: -t 6 allows three queries and -t 1 still
  // makes one. In the -t 6 row the single running reply answers all three. For a finished test the
  // plain code wins over the extended one: 0 and 0x10 print 16, while 0x3 and 0x10 print 3.
  const std::vector<Case> cases = {
      {{"selftest_status"},
       {{"0 0 not run\n"}},
       "0",
       "0",
       0,
       "Test Info\n0x0\nSelftest task has not yet been run.\n",
       1},
      {{"selftest_status"}, {kRunning}, "0", "0", 255, "Test Info\n0x0\nSelftest is still executing.\n", 1},
      {{"selftest_status", "-t", "1", "-p"},
       {kRunning},
       "0",
       "0",
       255,
       "Test Fail\n0xffffffff\nTimeout waiting for selftest task completion.\n",
       1},
      {{"selftest_status", "-p", "-t", "6"},
       {kRunning},
       "0",
       "0",
       255,
       "Test Fail\n0xffffffff\nTimeout waiting for selftest task completion.\n",
       3},
      {{"selftest_status", "-p"}, {kRunning, kRunning, kDone}, "0", "0", 0, "Test Pass", 3},
      {{"selftest_status"}, {kDone}, "0", "0x10", 255, "Test Fail\n16\nERROR..Selftest complete\n", 1},
      {{"selftest_status"}, {kDone}, "0x3", "0x10", 255, "Test Fail\n3\nERROR..Selftest complete\n", 1},
      {{"selftest_status", "-v"}, {kDone}, "0", "0", 0, "all steps run\nTest Pass", 1},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedCard card;
    // Of these options just -v is passed on to the card. -p and -t steer the handler's own loop
    // and must not show up in the line sent.
    const std::string line = c.words.size() > 1 && c.words[1] == "-v" ? "selftest_status -v" : "selftest_status";
    card.on(line, c.replies);
    postCodes(card, c.post, c.extended);
    Output out;
    EXPECT_EQ(call(spadm_cmd_selftest_status, c.words), c.result) << c.text;
    EXPECT_EQ(out.text(), c.text);
    size_t queries = 0;
    // The property reads are in the same list, so only the status lines are counted.
    for (const std::string &sent : card.lines()) queries += sent == line;
    EXPECT_EQ(queries, c.queries) << c.text;
    EXPECT_EQ(card.waits, std::vector<unsigned>(c.queries, 2)) << "two seconds after each query";
  }
}

TEST(SelftestStatus, ClearSendsAtOnceAndPrintsNothing) {
  ScriptedCard card;
  card.on("selftest_status -v -c", {{"cleared\n"}});
  Output out;
  // The unknown -z after -c raises no error, because -c sends the command as soon as the scan
  // reaches it. The -v was seen before it and goes along.
  EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status", "-v", "-c", "-z"}), 0);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(card.lines(), std::vector<std::string>{"selftest_status -v -c"});
  EXPECT_TRUE(card.waits.empty());
}

TEST(SelftestStatus, UnreadableReplyAndFailedPropertyRead) {
  ScriptedCard card;
  // There is no leading state number to read, so the handler reports the reply itself and reads no
  // property.
  card.on("selftest_status", {{"garbage"}});
  Output out;
  EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status"}), 255);
  EXPECT_EQ(out.text(), "zepctl selftest_status: ERROR: unreadable selftest status reply\n");

  // Becomes the current card while the first one still exists, so the waits of the second call are
  // recorded here.
  ScriptedCard noProperty;
  noProperty.on("selftest_status", {kDone});
  // The firmware code 3 does not appear in the message. The failed read shows up as 0xfffffffe,
  // which is -2 in 32 bits.
  noProperty.on("k3debug propget POST_ERRCODE", {{"", 3}});
  Output again;
  EXPECT_EQ(call(spadm_cmd_selftest_status, {"selftest_status"}), 255);
  EXPECT_EQ(again.text(), "zepctl selftest_status: Test Fail\n0xfffffffe\nERROR reading POST_ERRCODE property.\n");
}

TEST(TestProp, ReadsTheHexadecimalNumberAfterTheFirstEquals) {
  ScriptedCard card;
  // Reading starts after the first equals sign and stops at the second, which is no hexadecimal
  // digit. "1f" gives 31 without needing a 0x prefix.
  card.on("k3debug propget POST_ERRCODE", {{"POST_ERRCODE=1f=2\n"}});
  int value = -1;
  EXPECT_EQ(test_prop("POST_ERRCODE", &value), 0);
  EXPECT_EQ(value, 0x1f);

  // Scripting the same command again replaces its reply. Without an equals sign there is no value,
  // and the result is 255.
  card.on("k3debug propget POST_ERRCODE", {{"no value\n"}});
  Output out;
  EXPECT_EQ(test_prop("POST_ERRCODE", &value), 255);
  EXPECT_NE(out.text().find("ERROR reading POST_ERRCODE property."), std::string::npos);
}

TEST(SelftestHandlers, PassThroughAndHardwareStatus) {
  ScriptedCard card;
  card.on("selftest -r ", {{"Selftest started\n"}});
  // An empty reply with code 4 prints the error header and no line end, which is why "PS1=ON"
  // follows on the same line below.
  card.on("setps 1 ", {{"", 4}});
  card.on("getps ", {{"PS1=ON\n"}});
  // Of the 600 characters 511 are printed. The extra word "ignored" is not added to this command,
  // unlike the words of the pass-through handlers.
  card.on("k3debug hwstatus", {{std::string(600, 'h'), 0}});
  Output out;
  EXPECT_EQ(call(spadm_cmd_selftest, {"selftest", "-r"}), 0);
  EXPECT_EQ(call(spadm_cmd_setps, {"setps", "1"}), 4);
  EXPECT_EQ(call(spadm_cmd_getps, {"getps"}), 0);
  EXPECT_EQ(call(spadm_cmd_hwstatus, {"hwstatus", "ignored"}), 0);
  EXPECT_EQ(out.text(), "Selftest started\nzepctl setps: Firmware: PS1=ON\n" + std::string(511, 'h'));
}

}  // namespace
