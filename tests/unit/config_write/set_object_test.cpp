// SPDX-License-Identifier: Apache-2.0
// configSetObjectValue: what reaches the controller under both kinds of
// access, and every refusal before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_controller.h"
#include "support/row_trace.h"

namespace {

using cfgwtest::RunState;
using cfgwtest::ScriptedController;
using zeptest::Output;

// Calls configSetObjectValue and compares what reached the card, as recorded in card.log, with the
// exact lines expected. Each test builds the controller first and RunState second, because
// RunState asks the card for its groups. With named access that request is itself logged, so those
// tests clear the log before the calls they check. The set() helper gathers status, output and
// message of one call, and card.write or card.unknown decides how the card answers.
const std::string kBlankOut = "\r" + std::string(79, ' ') + "\r";

struct Set {
  int status;
  std::string out;
  std::string message;
};

// cfgMsg is copied into the result because the next call reuses the buffer. It must not be null,
// so a RunState has to be alive.
Set set(const char *group, const char *object, int index, const char *value) {
  Output capture;
  int status = configSetObjectValue(group, object, index, value);
  return {status, capture.text(), cfgMsg};
}

TEST(SetObject, NamedAccessSendsOneEscapedSetoidLine) {
  ScriptedController card(true);
  // An empty reply with code 0 replaces the default "not found", so the setoid lines count as
  // accepted.
  card.unknown = {};
  RunState run;
  card.log.clear();
  EXPECT_EQ(set("cfgUserAdmin", "cfgUserAdminPageAlphaCustomMsg", 2, "it's \"on\" C:\\x").status, 0);
  EXPECT_EQ(set("cfgLanNetworking", "cfgNicIpAddress", 0, "10.0.0.7").status, 0);
  EXPECT_EQ(set("cfgTraps", "cfgTrapsDestIpAddr", 2, "").status, 0);
  // Single quotes, double quotes and backslashes each gain a backslash. Index 0 leaves out -i
  // altogether, and an empty value is still sent as a pair of quotes.
  EXPECT_EQ(card.log,
            (std::vector<std::string>{
                "cmd setoid -g cfgUserAdmin -i 2 -o cfgUserAdminPageAlphaCustomMsg \"it\\'s \\\"on\\\" C:\\\\x\"",
                "cmd setoid -g cfgLanNetworking -o cfgNicIpAddress \"10.0.0.7\"",
                "cmd setoid -g cfgTraps -i 2 -o cfgTrapsDestIpAddr \"\""}));
}

TEST(SetObject, NumberedAccessWritesTheEscapedValueByNumber) {
  ScriptedController card(false);
  RunState run;
  EXPECT_EQ(set("cfgUserAdmin", "cfgUserAdminPrivilege", 16, "a'b").status, 0);
  EXPECT_EQ(set("cfgOobSnmp", "cfgOobSnmpAgentEnable", 0, "1").status, 0);
  // The names are turned into numbers: group 8, object 5, index 16. The value is escaped as for
  // named access but gets no surrounding quotes.
  EXPECT_EQ(card.log, (std::vector<std::string>{"set 8/5/16 a\\'b", "set 12/3/0 1"}));
}

TEST(SetObject, RefusalsBeforeAnythingIsSent) {
  ScriptedController card(false);
  RunState run;
  // Index 17 and -1 lie outside the accepted range and give 39, while 0 is in range but names no
  // entry of an indexed group and gives 13.
  struct Row {
    const char *group, *object;
    int index;
    std::string value;
    int status;
    std::string message;
  } rows[] = {
      {nullptr, "o", 0, "v", 39, "ERROR: Invalid parameters passed into setoid"},
      {"cfgTraps", nullptr, 1, "v", 39, "ERROR: Invalid parameters passed into setoid"},
      {"cfgTraps", "cfgTrapsEnable", 17, "1", 39, "ERROR: Invalid parameters passed into setoid"},
      {"cfgTraps", "cfgTrapsEnable", -1, "1", 39, "ERROR: Invalid parameters passed into setoid"},
      {"cfgTraps", "cfgTrapsSnmpCommunity", 1, std::string(257, 'x'), 39, "ERROR: object value string is too long"},
      {"cfgTrap", "cfgTrapsEnable", 1, "1", 11, "ERROR: group \"cfgTrap\" is not found"},
      {"cfgTraps", "cfgTrapEnable", 1, "1", 21, "ERROR: objectname \"cfgTrapEnable\" is not found"},
      {"cfgTraps", "cfgTrapsEnable", 0, "1", 13, "ERROR: -i <index> required for indexed group set"},
  };
  for (const Row &row : rows) {
    ZEP_TRACE_ROW(rows, row);
    Set s = set(row.group, row.object, row.index, row.value.c_str());
    EXPECT_EQ(s.status, row.status) << row.message;
    EXPECT_EQ(s.message, row.message);
  }
  // Kept out of the table because a std::string cannot hold a null pointer.
  EXPECT_EQ(set("cfgTraps", "cfgTrapsEnable", 1, nullptr).status, 39);
  EXPECT_TRUE(card.log.empty());
  // Comes after the check for an empty log, as this value is accepted and sent.
  EXPECT_EQ(set("cfgTraps", "cfgTrapsSnmpCommunity", 1, std::string(256, 'x').c_str()).status, 0)
      << "256 characters is the limit";
}

TEST(SetObject, FirmwareAndTransportFailures) {
  ScriptedController card(false);
  RunState run;
  // Code 4 comes from the firmware and is returned unchanged as the status.
  card.write = {"", 4};
  Set refused = set("cfgLanNetworking", "cfgNicEnable", 0, "1");
  EXPECT_EQ(refused.status, 4);
  EXPECT_EQ(refused.out.rfind(kBlankOut, 0), 0u);
  EXPECT_GT(refused.out.size(), kBlankOut.size()) << "the code is reported";
  // The third field is the transport result. The code ZEP_ST_NOT_OPEN is not passed on as it is;
  // the caller sees CFG_TRANSPORT.
  card.write = {"", 0, ZEP_ST_NOT_OPEN};
  Set lost = set("cfgLanNetworking", "cfgNicEnable", 0, "1");
  EXPECT_EQ(lost.status, CFG_TRANSPORT);
  EXPECT_EQ(lost.out.rfind(kBlankOut, 0), 0u);
}

TEST(SetObject, NamedLineThatWouldNotFitIsRefusedUncut) {
  ScriptedController card(true);
  card.unknown = {};
  RunState run;
  card.log.clear();
  // 256 quotes escape to 512 characters.
  Set s = set("cfgTraps", "cfgTrapsSnmpCommunity", 3, std::string(256, '\'').c_str());
  EXPECT_EQ(s.status, CFG_BAD_SETOID);
  EXPECT_EQ(s.message, "ERROR: setoid command line for object \"cfgTrapsSnmpCommunity\" would be too long");
  // Shows that no shortened line was sent in its place.
  EXPECT_TRUE(card.log.empty());
}

}  // namespace
