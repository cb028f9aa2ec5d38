// SPDX-License-Identifier: Apache-2.0
// configVerifyObject and configGetIndexValue against a scripted controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_controller.h"

namespace {

using cfgwtest::RunState;
using cfgwtest::ScriptedController;
using zeptest::Output;

// Tests whether a value may be set (configVerifyObject) and which table entry an ini section
// belongs to (configGetIndexValue). With numbered access the card returns a whole group as one
// reply and the value is judged locally; with named access the firmware is also sent a "setoid -c"
// test line. Each test scripts the card's replies, builds a RunState for the group list, makes the
// calls and reads card.log to see what was asked. The index tests run ini sections against sixteen
// scripted cfgUserAdmin entries.
const std::string kBlankOut = "\r" + std::string(79, ' ') + "\r";

// A whole-group reply holds the values in object order, each ended by \r. The second is
// cfgNicEnable, the third cfgNicIpAddress and the sixth cfgNicUseDhcp, matching the object numbers
// in kLanLines.
const std::string kLanValues = "0x3f\r1\r10.0.0.1\r255.255.255.0\r10.0.0.254\r0\r";
const std::string kLanLines =
    "04 00 01 03 00 02 cfgNicCapabilities 0x3f\n"
    "04 00 02 01 21 03 cfgNicEnable 1\n"
    "04 00 03 01 11 03 cfgNicIpAddress 10.0.0.1\n"
    "04 00 06 01 21 03 cfgNicUseDhcp 0\n";

struct Verify {
  int status;
  std::string out;
  std::string message;
};

// The null test on cfgMsg matters for calls made after RunState is gone, since its destructor
// clears the pointer.
Verify verify(const char *group, const char *object, const char *value, GroupObject *record = nullptr) {
  Output capture;
  int status = configVerifyObject(group, object, value, record);
  return {status, capture.text(), cfgMsg != nullptr ? cfgMsg : ""};
}

TEST(VerifyObject, NumberedAccessChecksTheTableWithoutAskingTheFirmware) {
  ScriptedController card(false);
  // The key is group, object, index; object 0 asks for the whole group.
  card.objects[{4, 0, 0}] = {kLanValues};
  RunState run;

  Verify ok = verify("cfgLanNetworking", "cfgNicEnable", "1");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(card.log, (std::vector<std::string>{"get 4/0/0"})) << "read, never a setoid -c";

  Verify bad = verify("cfgLanNetworking", "cfgNicEnable", "2");
  EXPECT_EQ(bad.status, CFG_KEY_INVALID);
  EXPECT_EQ(bad.out, "") << "a refused value prints no blank-out line";
  EXPECT_EQ(bad.message, "invalid entry, expecting <0 | 1 | TRUE | FALSE>\n");

  Verify unknown = verify("cfgLanNetworking", "cfgNicSpeed", "1");
  EXPECT_EQ(unknown.status, CFG_KEY_INVALID);
  // An unknown name prints the blank-out line, while the refused value above prints nothing and
  // leaves the reporting to the message.
  EXPECT_EQ(unknown.out, kBlankOut);
  EXPECT_EQ(unknown.message, "ERROR - Invalid object name specified \"cfgNicSpeed\"");

  Verify notConfig = verify("cfgLanNetworking", "cfgNicCapabilities", "0x3f");
  EXPECT_EQ(notConfig.status, CFG_KEY_INVALID);
  EXPECT_EQ(notConfig.message, "ERROR - Cannot set read-only object \"cfgNicCapabilities\"");

  Verify group = verify("cfgLanNetwork", "cfgNicEnable", "1");
  EXPECT_EQ(group.status, CFG_GROUP_INVALID);
  EXPECT_EQ(group.out, kBlankOut);
  EXPECT_EQ(group.message, "ERROR - Invalid group name specified \"cfgLanNetwork\"");
}

TEST(VerifyObject, ReadOnlyConfigurationObjectPassesTheLocalTest) {
  ScriptedController card(false);
  // cfgZepSecAuthLocalZepEnable is read-only but a configuration object.
  card.objects[{18, 0, 0}] = {"0x1ff\r1024\r\r\r\r\r\r\r\r\r0\r0\r0x01\r0\r"};
  RunState run;
  EXPECT_EQ(verify("cfgZepSecurity", "cfgZepSecAuthLocalZepEnable", "1").status, 0);
}

TEST(VerifyObject, IndexedGroupsAndMissingListPassOrFailWithoutReading) {
  ScriptedController card(false);
  {
    // The inner block ends the life of RunState, and with it the group list, before the second
    // half of the test.
    RunState run;
    Verify v = verify("cfgUserAdmin", "noSuchObject", "whatever value");
    // An indexed group passes even with an object that does not exist, and the empty log below
    // shows that nothing was read to decide it.
    EXPECT_EQ(v.status, 0);
  }
  EXPECT_TRUE(card.log.empty());
  // With no group list even a valid group name is refused, and silently, unlike the misspelt group
  // in the first test.
  Verify none = verify("cfgLanNetworking", "cfgNicEnable", "1");
  EXPECT_EQ(none.status, CFG_GROUP_INVALID);
  EXPECT_EQ(none.out, "");
}

TEST(VerifyObject, ReadingFailureIsPassedOn) {
  ScriptedController card(false);
  // Firmware code 7 on the read becomes the result as it stands.
  card.objects[{4, 0, 0}] = {"", 7};
  RunState run;
  EXPECT_EQ(verify("cfgLanNetworking", "cfgNicEnable", "1").status, 7);
}

// Fixture for a card that describes itself, with the LAN group's listing scripted before each
// test. tests() picks the setoid lines out of the log and drops the leading "cmd ", so the
// requests that list groups and objects do not disturb the comparison.
class NamedVerify : public ::testing::Test {
 protected:
  ScriptedController card{true};
  void SetUp() override { card.commands["getoid -g cfgLanNetworking"] = {kLanLines}; }
  std::vector<std::string> tests() const {
    std::vector<std::string> sent;
    for (const std::string &r : card.log)
      if (r.rfind("cmd setoid", 0) == 0) sent.push_back(r.substr(4));
    return sent;
  }
};

TEST_F(NamedVerify, FirmwareTestsTheValueEscapedAsAWriteWouldSendIt) {
  card.unknown = {};
  RunState run;
  GroupObject record{};
  EXPECT_EQ(verify("cfgLanNetworking", "cfgNicIpAddress", "10.0.0.7", &record).status, 0);
  // These come from the listing line "04 00 03 01 11 03 cfgNicIpAddress": object 3, kind 1, flags
  // 0x11, access 3.
  EXPECT_EQ(record.objectId, 3);
  EXPECT_EQ(record.flags, 0x11);
  EXPECT_EQ(record.access, 3);
  EXPECT_EQ(record.kind, 1);
  // This is no valid boolean, so the local test refuses it, yet the line is still sent and shows
  // how the quotes and the backslash are escaped.
  EXPECT_EQ(verify("cfgLanNetworking", "cfgNicEnable", "1\"; x 'y' \\z").status, CFG_KEY_INVALID);
  EXPECT_EQ(tests(),
            (std::vector<std::string>{"setoid -c -g cfgLanNetworking -o cfgNicIpAddress \"10.0.0.7\"",
                                      "setoid -c -g cfgLanNetworking -o cfgNicEnable \"1\\\"; x \\'y\\' \\\\z\""}));
}

TEST_F(NamedVerify, LocalRefusalStandsAndFirmwareRefusalReplacesIt) {
  card.unknown = {};
  RunState run;
  GroupObject record{};
  Verify local = verify("cfgLanNetworking", "cfgNicEnable", "2", &record);
  EXPECT_EQ(local.status, CFG_KEY_INVALID) << "the firmware accepting it does not help";
  EXPECT_EQ(tests().size(), 1u) << "sent all the same";

  // Now both sides refuse the value. The firmware's code 5 is returned instead of the local
  // CFG_KEY_INVALID.
  card.unknown = {"ERROR: invalid boolean\n", 5};
  Verify firmware = verify("cfgLanNetworking", "cfgNicEnable", "2");
  EXPECT_EQ(firmware.status, 5);
  EXPECT_EQ(firmware.out.rfind(kBlankOut, 0), 0u) << firmware.out;
  EXPECT_NE(firmware.out.find("ERROR"), std::string::npos) << "reported at once";

  // The value is valid locally, so the status can only come from the lost transport.
  card.unknown = {"", 0, ZEP_ST_NOT_OPEN};
  EXPECT_EQ(verify("cfgLanNetworking", "cfgNicEnable", "1").status, CFG_TRANSPORT);
}

TEST_F(NamedVerify, TestLineThatWouldNotFitIsRefusedUnsent) {
  card.unknown = {};
  RunState run;
  // 255 quotes escape to 510 characters: the line would pass 512 bytes.
  Verify v = verify("cfgLanNetworking", "cfgNicIpAddress", std::string(255, '"').c_str());
  EXPECT_EQ(v.status, CFG_KEY_INVALID);
  EXPECT_EQ(v.message, "ERROR - Value of object \"cfgNicIpAddress\" is too long to be tested");
  // Only setoid lines are counted here; reading the group's listing beforehand is allowed.
  EXPECT_TRUE(tests().empty());
}

// ---- configGetIndexValue --------------------------------------------------

// The whole-group reply of a cfgUserAdmin entry holding `name`.
std::string userEntry(int index, const std::string &name) {
  // The user name is the third value, and objects 4 to 31 follow as 28 empty ones.
  std::string values = std::to_string(index) + "\r0x61c003ff\r" + name + "\r";
  for (int object = 4; object <= 31; ++object) values += "\r";
  return values;
}

class IndexValue : public ::testing::Test {
 protected:
  ScriptedController card{false};
  InifileFile *file = nullptr;

  void users(const std::vector<std::string> &names) {
    // Entries past the given names are filled as "u4", "u5" and so on, so an entry is free only
    // where a test passes an empty name.
    for (int i = 1; i <= 16; ++i)
      card.objects[{8, 0, i}] = {
          userEntry(i, i <= static_cast<int>(names.size()) ? names[i - 1] : "u" + std::to_string(i))};
  }
  InifileSection *section(const std::string &group, const std::string &user) {
    // The file is made on first use and then shared, so one test can add several sections, even of
    // the same group. TearDown closes it once.
    if (file == nullptr) file = inifileCreate();
    InifileSection *s = inifileAddNewSection(file, group.c_str());
    // An empty user leaves the anchor key out of the section instead of storing an empty value.
    if (!user.empty()) inifileSetKeyValueByHandle(s, "cfgUserAdminUserName", user.c_str());
    inifileSetKeyValueByHandle(s, "cfgUserAdminPrivilege", "0x1");
    return s;
  }
  void TearDown() override { inifileClose(file); }
};

TEST_F(IndexValue, ExistingEntryOrLowestFreeOne) {
  // Entry 2 is the only free one. Entry 5 holds the text "0", which must not be taken for empty.
  users({"root", "", "admin", "bob", "0"});
  RunState run;
  struct Row {
    std::string user;
    int index, isNew;
  } rows[] = {
      {"admin", 3, 0},               // a match after a free entry still wins
      {"root", 1, 0},  {"0", 5, 0},  // "0" is in use here and can be matched
      {"zed", 2, 1},   {"", 2, 1},   // no anchor key at all
  };
  for (const Row &row : rows) {
    // Reset to -1 for each row, so a call that failed to set it could not pass on an earlier
    // result.
    int isNew = -1;
    EXPECT_EQ(configGetIndexValue(section("cfgUserAdmin", row.user), &isNew), row.index) << row.user;
    EXPECT_EQ(isNew, row.isNew) << row.user;
  }
}

TEST_F(IndexValue, NoFreeEntryOrAFailedReadingChoosesNone) {
  users({"root", "bob", "admin"});
  RunState run;
  int isNew = -1;
  // All sixteen entries are taken and none matches, so there is no entry to offer, and isNew is 0
  // because nothing new was chosen.
  EXPECT_EQ(configGetIndexValue(section("cfgUserAdmin", "newcomer"), &isNew), -1);
  EXPECT_EQ(isNew, 0);
  // A match in the very last entry is still found.
  EXPECT_EQ(configGetIndexValue(section("cfgUserAdmin", "u16"), &isNew), 16);
  card.objects[{8, 0, 2}] = {"", 3};
  // Entry 3 would match "admin", but the failed read of entry 2 makes the whole search fail.
  EXPECT_EQ(configGetIndexValue(section("cfgUserAdmin", "admin"), &isNew), -1);
}

TEST_F(IndexValue, PlainAndUnknownGroupsAndMissingArguments) {
  RunState run;
  int isNew = -1;
  // 0 means that no index applies, which differs from the -1 of a failed search. An unknown group
  // gets 0 as well.
  EXPECT_EQ(configGetIndexValue(section("cfgLanNetworking", ""), &isNew), 0);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(configGetIndexValue(section("cfgNoSuch", ""), &isNew), 0);
  EXPECT_TRUE(card.log.empty()) << "nothing is read for them";
  EXPECT_EQ(configGetIndexValue(nullptr, &isNew), -1);
  EXPECT_EQ(configGetIndexValue(section("cfgUserAdmin", "x"), nullptr), -1);
}

}  // namespace
