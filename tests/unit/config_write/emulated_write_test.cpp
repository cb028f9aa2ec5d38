// SPDX-License-Identifier: Apache-2.0
// The emulated card's side of a write: "setoid" by name, objectIdSet by
// number, their refusals, passwords, freed entries and the ZEP log.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emulator/card.h"
#include "emulator/event_log.h"
#include "emulator/platform.h"
#include "emulator/sql.h"
#include "support/process.h"

namespace {

using zep::emu::Card;

// Gives each test a Korva 4 card in its own temporary directory. The card is declared after the
// directory, so it is destroyed first, while its files are still in place.
class EmulatedWrite : public ::testing::Test {
 protected:
  zeptest::TempDir dir;
  std::unique_ptr<Card> card;

  void make(const char *platform) {
    // Lets go of the old card before another is opened. The platform name is part of the path, so
    // switching to korva3 starts a separate card and does not reopen the korva4 data.
    card.reset();
    ASSERT_EQ(Card::open(dir.file(platform), card, zep::emu::findPlatform(platform)), 0);
  }
  void SetUp() override { make("korva4"); }

  // The firmware code of a command line; its reply in `reply`.
  int command(const std::string &line, std::string *reply = nullptr) {
    std::string text;
    int code = -1;
    // Two results are kept apart: the call itself must return 0 even when the firmware refuses,
    // and the refusal shows only in the code handed back.
    EXPECT_EQ(card->command(line, text, code), 0);
    if (reply != nullptr) *reply = text;
    return code;
  }
  // The firmware code is returned unchecked because several tests expect a refusal. Reading
  // through get, by contrast, expects the firmware to accept.
  int set(int group, int object, int index, const std::string &value) {
    int fw = -1;
    EXPECT_EQ(card->objectSet(group, object, index, value, fw), 0);
    return fw;
  }
  std::string get(int group, int object, int index) {
    std::string value;
    int fw = -1;
    EXPECT_EQ(card->objectGet(group, object, index, value, fw), 0);
    EXPECT_EQ(fw, 0);
    return value;
  }
  std::string sql(const std::string &query) {
    zep::emu::Database db(card->directory() + "/card.db");
    return db.queryText(query).value_or("<none>");
  }
  std::string zepLog() {
    zep::emu::Database db(card->directory() + "/card.db");
    return zep::emu::zepLogDump(db);
  }
};

TEST_F(EmulatedWrite, SetoidStoresTheQuotedValueUnescapedWithItsBlanks) {
  EXPECT_EQ(command("setoid -g cfgLanNetworking -o cfgNicIpAddress \"10.0.0.7\""), 0);
  EXPECT_EQ(get(4, 3, 0), "10.0.0.7");
  EXPECT_EQ(command("setoid -g cfgUserAdmin -i 3 -o cfgUserAdminPageAlphaCustomMsg "
                    "\"a  \\\"b\\\"\\t\\\\ it\\'s\""),
            0);
  EXPECT_EQ(get(8, 19, 3), "a  \"b\"\\t\\ it's") << "a backslash before another character stays";
  EXPECT_EQ(command("setoid -g cfgTraps -i 2 -o cfgTrapsSnmpCommunity \"\""), 0);
  EXPECT_EQ(get(9, 5, 2), "");
  // The value ends in an escaped backslash right before the closing quote. The pair has to be read
  // as one character, or the quote would count as escaped and the value as unclosed.
  EXPECT_EQ(command("setoid -g cfgSerial -o cfgSerialConsoleQuitKey \"^\\\\\""), 0);
  EXPECT_EQ(get(14, 4, 0), "^\\");
}

TEST_F(EmulatedWrite, SetoidTestStoresNothing) {
  const std::string before = get(4, 3, 0);
  // Comparing the log as well as the value shows that a test with -c leaves no entry behind
  // either.
  const std::string log = zepLog();
  EXPECT_EQ(command("setoid -c -g cfgLanNetworking -o cfgNicIpAddress \"10.0.0.7\""), 0);
  EXPECT_EQ(get(4, 3, 0), before);
  EXPECT_EQ(zepLog(), log);
}

TEST_F(EmulatedWrite, SetoidRefusalsWithTheirCodes) {
  // Code 4 means a group, object or index that was not found, 5 a read-only object and 1 a value
  // that does not fit. Some values lie just past a limit: index 17 of 16 entries, 0x100 for an 8
  // bit integer, four characters where three are allowed.
  struct Row {
    std::string line;
    int code;
    std::string reply;
  } rows[] = {
      {"setoid -g cfgLan -o cfgNicEnable \"1\"", 4, "ERROR: group \"cfgLan\" not found\n"},
      {"setoid -g cfgLanNetworking -o cfgNicSpeed \"1\"", 4,
       "ERROR: object \"cfgNicSpeed\" not found in group cfgLanNetworking\n"},
      {"setoid -g cfgLanNetworking -i 1 -o cfgNicEnable \"1\"", 4,
       "ERROR: index \"1\" is not valid for group cfgLanNetworking\n"},
      {"setoid -g cfgUserAdmin -o cfgUserAdminPrivilege \"1\"", 4,
       "ERROR: index \"\" is not valid for group cfgUserAdmin\n"},
      {"setoid -g cfgUserAdmin -i 17 -o cfgUserAdminPrivilege \"1\"", 4,
       "ERROR: index \"17\" is not valid for group cfgUserAdmin\n"},
      {"setoid -c -g cfgCurrentLanNetworking -o cfgNicCurrentIpAddress \"1.2.3.4\"", 5,
       "ERROR: object \"cfgNicCurrentIpAddress\" is read-only\n"},
      {"setoid -c -g cfgZepSecurity -o cfgZepSecAuthLocalZepEnable \"1\"", 5,
       "ERROR: object \"cfgZepSecAuthLocalZepEnable\" is read-only\n"},
      {"setoid -c -g cfgLanNetworking -o cfgNicEnable \"2\"", 1,
       "ERROR: invalid boolean \"2\", expecting 0, 1, TRUE or FALSE\n"},
      {"setoid -c -g cfgLanNetworking -o cfgNicIpAddress \"\"", 1, "ERROR: invalid IP address \"\"\n"},
      {"setoid -c -g cfgMonitor -o cfgMonitorBatteryRule \"0x100\"", 1, "ERROR: invalid 8 bit integer \"0x100\"\n"},
      {"setoid -c -g cfgNetTuning -o cfgNetTuningNicMtu \"-5\"", 1, "ERROR: invalid integer \"-5\"\n"},
      {"setoid -c -g cfgZepSecurity -o cfgZepSecCsrCountryCode \"USAX\"", 1,
       "ERROR: string of 4 characters, at most 3 allowed\n"},
  };
  for (const Row &row : rows) {
    std::string reply;
    EXPECT_EQ(command(row.line, &reply), row.code) << row.line;
    EXPECT_EQ(reply, row.reply) << row.line;
  }
  // Malformed lines, also answered with 1: no value, no object, an unclosed quote, an unknown
  // option and a second value. Only the code is checked here, not the text.
  for (const char *line : {"setoid -g cfgLanNetworking -o cfgNicEnable", "setoid -g cfgLanNetworking \"1\"",
                           "setoid -g cfgLanNetworking -o cfgNicEnable \"1", "setoid -x -g a -o b \"1\"",
                           "setoid -g cfgLanNetworking -o cfgNicEnable \"1\" \"2\""}) {
    EXPECT_EQ(command(line), 1) << line;
  }
  make("korva3");
  EXPECT_EQ(command("setoid -g cfgLanNetworking -o cfgNicEnable \"1\""), 3) << "a numbered card";
}

// Writes by number report refusals with other codes than setoid does: 4 for an unfit value, 3 for
// read-only and 2 for an unknown object or entry.
TEST_F(EmulatedWrite, NumberedWritesAreTestedAndUnescaped) {
  make("korva3");
  EXPECT_EQ(set(4, 2, 0, "TRUE"), 0);
  EXPECT_EQ(set(4, 2, 0, "yes"), 4) << "a value that does not fit its type";
  // Shows two things: the refused "yes" left the old value alone, and a boolean is kept as it was
  // written, not turned into 1.
  EXPECT_EQ(get(4, 2, 0), "TRUE");
  EXPECT_EQ(set(5, 2, 0, "1.2.3.4"), 3) << "read-only";
  EXPECT_EQ(set(4, 99, 0, "1"), 2) << "unknown";
  EXPECT_EQ(set(8, 5, 17, "1"), 2) << "no such entry";
  EXPECT_EQ(set(8, 19, 2, "say \\\"hi\\\" \\\\o/"), 0);
  EXPECT_EQ(get(8, 19, 2), "say \"hi\" \\o/");
}

TEST_F(EmulatedWrite, PasswordsAreKeptAsReceivedAndForgottenWhenEmptied) {
  const std::string digest = "06BF3B78441D8642BB0607C993DC4A12";
  EXPECT_EQ(command("setoid -g cfgUserAdmin -i 2 -o cfgUserAdminPassword \"" + digest + "\""), 0);
  // The read succeeds with an empty value, since get also expects firmware code 0. The value
  // itself is found only in config_secrets.
  EXPECT_EQ(get(8, 4, 2), "") << "never read back";
  EXPECT_EQ(sql("SELECT value FROM config_secrets WHERE grp = 8 AND obj = 4 AND idx = 2"), digest);
  // The card is still the Korva 4 here: it takes writes by number as well as by name.
  EXPECT_EQ(set(11, 4, 3, "dialpw"), 0);
  EXPECT_EQ(sql("SELECT value FROM config_secrets WHERE grp = 11 AND obj = 4 AND idx = 3"), "dialpw");
  EXPECT_EQ(set(11, 4, 3, ""), 0);
  // Emptying a password removes its row. A row holding an empty string would give "" here.
  EXPECT_EQ(sql("SELECT value FROM config_secrets WHERE grp = 11 AND obj = 4 AND idx = 3"), "<none>");
}

TEST_F(EmulatedWrite, EmptyAnchorFreesTheWholeEntry) {
  // Privilege and password are set first so that their reset can be seen. The user name is the
  // anchor of its group, so emptying it below clears the rest of entry 4.
  EXPECT_EQ(command("setoid -g cfgUserAdmin -i 4 -o cfgUserAdminUserName \"carol\""), 0);
  EXPECT_EQ(command("setoid -g cfgUserAdmin -i 4 -o cfgUserAdminPrivilege \"0x1ff\""), 0);
  EXPECT_EQ(command("setoid -g cfgUserAdmin -i 4 -o cfgUserAdminPassword \"ABCDEF\""), 0);
  EXPECT_EQ(set(9, 3, 2, "10.1.1.1"), 0);
  EXPECT_EQ(set(9, 5, 2, "private"), 0);

  EXPECT_EQ(command("setoid -g cfgUserAdmin -i 4 -o cfgUserAdminUserName \"\""), 0);
  EXPECT_EQ(get(8, 3, 4), "");
  EXPECT_EQ(get(8, 5, 4), "0x00000000") << "whoever takes the entry next starts without privileges";
  EXPECT_EQ(get(8, 2, 4), "0x61c003ff") << "constants stay";
  EXPECT_EQ(get(8, 1, 4), "4");
  // The query names no object, so no secret of any kind may be left for the entry.
  EXPECT_EQ(sql("SELECT value FROM config_secrets WHERE grp = 8 AND idx = 4"), "<none>");

  EXPECT_EQ(set(9, 3, 2, ""), 0) << "an empty destination address frees a trap";
  // The community returns to its default "public" instead of staying "private" or becoming empty.
  EXPECT_EQ(get(9, 5, 2), "public");
}

TEST_F(EmulatedWrite, EveryChangeIsLoggedWithGroupAndObject) {
  EXPECT_EQ(command("setoid -g cfgLanNetworking -o cfgNicIpAddress \"10.0.0.7\""), 0);
  EXPECT_EQ(command("setoid -g cfgUserAdmin -i 2 -o cfgUserAdminPassword \"ABCDEF\""), 0);
  EXPECT_EQ(set(9, 4, 3, "1"), 0);
  // The refused write is there for the count at the end: four writes are tried and three may be
  // logged.
  EXPECT_EQ(set(9, 4, 3, "x"), 4);
  const std::string log = zepLog();
  EXPECT_NE(log.find("configuration changed: cfgLanNetworking cfgNicIpAddress"), std::string::npos) << log;
  EXPECT_NE(log.find("configuration changed: cfgUserAdmin cfgUserAdminPassword index 2"), std::string::npos);
  EXPECT_NE(log.find("configuration changed: cfgTraps cfgTrapsEnable index 3"), std::string::npos);
  EXPECT_EQ(log.find("ABCDEF"), std::string::npos) << "the value is never logged";
  size_t changes = 0;
  // Each search starts one character past the last match, so every occurrence is counted once.
  for (size_t at = log.find("configuration changed"); at != std::string::npos;
       at = log.find("configuration changed", at + 1))
    ++changes;
  EXPECT_EQ(changes, 3u) << "a refused write changes nothing";
}

}  // namespace
