// SPDX-License-Identifier: Apache-2.0
// The reading layer against a scripted controller, under both kinds of access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_card.h"

namespace {

using cfgtest::FakeCard;
using zeptest::Output;
using zeptest::Reply;

// The pattern is 81 characters: a carriage return, 79 blanks and a carriage return. The tests look
// for it with rfind(kBlankOut, 0), which can match only at position 0, so it must come first in
// the output.
const std::string kBlankOut = "\r" + std::string(79, ' ') + "\r";

// Holds its own copies of the strings, so a record stays valid after readObjects frees the array
// it came from. The defaulted comparison covers all six fields, which lets whole vectors be
// compared.
struct Rec {
  int objectId, kind, access, flags;
  std::string name, value;
  bool operator==(const Rec &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Rec &r) {
  return out << "{" << r.objectId << "," << r.kind << "," << r.access << "," << r.flags << "," << r.name << "="
             << r.value << "}";
}

// Reads a group and hands back the records, freeing what the layer returned.
std::vector<Rec> readObjects(const char *group, int index, int *status, int capacity = 64) {
  // Both outputs start with values the layer should not hand back, so the checks below notice a
  // call that returns without setting them.
  GroupObject *objects = reinterpret_cast<GroupObject *>(0x1);
  int count = -1;
  *status = getconfigGetGroupObjects(group, index, &objects, capacity, &count);
  std::vector<Rec> out;
  // A count still at -1 skips the loop, so the made-up pointer is not followed.
  for (int i = 0; i < count; ++i) {
    const GroupObject &o = objects[i];
    out.push_back({o.objectId, o.kind, o.access, o.flags, o.name, o.value});
  }
  // These checks run for every caller: a failed read or an empty group must give a null array and
  // a count of 0.
  if (*status != 0 || count == 0) {
    EXPECT_EQ(objects, nullptr);
    EXPECT_EQ(count, 0);
  }
  // Runs on failed and empty reads too, so the free function is also called with a null array and
  // a count of 0. It must stay after the copying loop.
  getconfigGetGroupObjectsFree(objects, count);
  return out;
}

class NamedAccess : public ::testing::Test {
 protected:
  FakeCard card;
  // The fixture's members are built before SetUp runs, so this assignment comes after anything the
  // FakeCard constructor does.
  void SetUp() override { card_type = CARD_KORVA4; }
};

class NumberedAccess : public ::testing::Test {
 protected:
  FakeCard card;
};

TEST_F(NamedAccess, GroupListIgnoresALastLineWithoutNewline) {
  // Each line holds the group id, the highest index and the anchor object in hex, then the name:
  // "08 10 03 cfgUserAdmin" is group 8 with 16 entries and anchor 3. The fourth line has no
  // newline, so only three groups are counted.
  card.commands["getoid -t"] = {
      "01 00 00 idZepInfo\n08 10 03 cfgUserAdmin\n0c 00 00 cfgOobSnmp\n"
      "12 00 00 cfgZepSecurity"};
  const SpcmpGroupDesc *list = nullptr;
  // The count works both ways: it is the capacity going in and the number of groups coming out.
  int count = 64;
  ASSERT_EQ(getconfigGetGroupList(&list, &count), 0);
  ASSERT_EQ(count, 3);
  // Under named access the list is built from the reply and is not the built-in table.
  EXPECT_NE(list, groupTbl);
  EXPECT_EQ(list[1].groupId, 8);
  EXPECT_EQ(list[1].indexMax, 16);
  EXPECT_EQ(list[1].anchorObjectId, 3u);
  EXPECT_STREQ(list[1].name, "cfgUserAdmin");
  EXPECT_EQ(list[1].objects, nullptr);
  EXPECT_EQ(list[2].groupId, 12);
  getconfigGetGroupListFree(list, count);

  count = 2;
  ASSERT_EQ(getconfigGetGroupList(&list, &count), 0);
  EXPECT_EQ(count, 2) << "stops at the capacity";
  getconfigGetGroupListFree(list, count);
}

TEST_F(NamedAccess, GroupListFailures) {
  // Starting from a non-null pointer shows that the refusal clears it. The refusal itself comes
  // from the capacity of 0.
  const SpcmpGroupDesc *list = groupTbl;
  int count = 0;
  EXPECT_EQ(getconfigGetGroupList(&list, &count), GETCFG_BAD_PARAMETER);
  EXPECT_STREQ(getcfgMsg, "ERROR: Invalid internal parameters\n");
  EXPECT_EQ(list, nullptr) << "a refusal hands back no list";
  EXPECT_EQ(getconfigGetGroupList(nullptr, &count), GETCFG_BAD_PARAMETER);

  // The reply's second field is the firmware code and its third the transport status. Under named
  // access either one comes back unchanged, here 5 and then 517.
  card.commands["getoid -t"] = {"denied\n", 5};
  count = 64;
  Output out;
  EXPECT_EQ(getconfigGetGroupList(&list, &count), 5);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  card.commands["getoid -t"] = {"", 0, 517};
  // The failure before this set the count to 0, which would be refused as a bad parameter, so the
  // capacity has to be given again.
  count = 64;
  EXPECT_EQ(getconfigGetGroupList(&list, &count), 517);
  EXPECT_EQ(count, 0);
}

TEST_F(NamedAccess, IndexCount) {
  card.commands["getoid -t"] = {"0e 00 00 cfgSerial\n08 10 03 cfgUserAdmin\n"};
  int n = -1;
  EXPECT_EQ(getconfigGetGroupIndexMax("cfgSerial", &n), 0);
  EXPECT_EQ(n, 0) << "a plain group counts 0 under named access";
  EXPECT_EQ(getconfigGetGroupIndexMax("cfgUserAdmin", &n), 0);
  EXPECT_EQ(n, 16);
  // An unknown group also resets the count, which still held 16 from the call before.
  EXPECT_EQ(getconfigGetGroupIndexMax("cfgTraps", &n), GETCFG_GROUP_INVALID);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(getcfgMsg, "ERROR: specified group \"cfgTraps\" is not valid");
}

TEST_F(NumberedAccess, GroupListAndIndexCount) {
  const SpcmpGroupDesc *list = nullptr;
  int count = 64;
  ASSERT_EQ(getconfigGetGroupList(&list, &count), 0);
  // Numbered access hands out the built-in table itself. With a capacity of 5 the table is no
  // shorter, so the returned count is what limits a caller.
  EXPECT_EQ(list, groupTbl);
  EXPECT_EQ(count, 18);
  getconfigGetGroupListFree(list, count);  // never frees the built-in table
  count = 5;
  ASSERT_EQ(getconfigGetGroupList(&list, &count), 0);
  EXPECT_EQ(count, 5);

  int n = -1;
  EXPECT_EQ(getconfigGetGroupIndexMax("cfgSerial", &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(getconfigGetGroupIndexMax("cfgUserAdmin", &n), 0);
  EXPECT_EQ(n, 16);
  // Group names are matched with their case: "cfgserial" does not find cfgSerial. The message is
  // also worded differently from the one under named access.
  EXPECT_EQ(getconfigGetGroupIndexMax("cfgserial", &n), GETCFG_GROUP_INVALID);
  EXPECT_STREQ(getcfgMsg, "ERROR: group \"cfgserial\" is not found");
  EXPECT_TRUE(card.log.empty()) << "numbered lists come from the built-in tables";
}

TEST_F(NamedAccess, ObjectLines) {
  // The six hex fields are group, index, object, kind, flags and access, followed by the name and
  // the value. The enable line "04 00 02 01 21 03 cfgNicEnable 1" becomes object 2, kind 1, access
  // 3, flags 0x21.
  const std::string caps = "04 00 01 03 00 02 cfgNicCapabilities 0x3f\n";
  const std::string enable = "04 00 02 01 21 03 cfgNicEnable 1\n";
  // Carriage returns are removed before the name and value are split at the first blank: "na\rme
  // a b\r c \r" turns into "name  a b c ", so the name is "name" and the value keeps its leading
  // and trailing blank. A malformed line ends the reading without an error: the records before it
  // are returned with status 0, and good lines after it are ignored.
  struct Case {
    const char *what;
    std::string reply;
    std::vector<Rec> expected;
  } cases[] = {
      {"the capabilities line is dropped",
       caps + enable + "04 00 03 01 11 03 cfgNicIpAddress 10.0.0.2\n",
       {{2, 1, 3, 0x21, "cfgNicEnable", "1"}, {3, 1, 3, 0x11, "cfgNicIpAddress", "10.0.0.2"}}},
      {"but kept as the only line", caps, {{1, 3, 2, 0x00, "cfgNicCapabilities", "0x3f"}}},
      {"and kept as the last line",
       enable + caps,
       {{2, 1, 3, 0x21, "cfgNicEnable", "1"}, {1, 3, 2, 0x00, "cfgNicCapabilities", "0x3f"}}},
      {"flags come before access", "04 00 05 01 91 02 n v\n", {{5, 1, 2, 0x91, "n", "v"}}},
      {"a name without value",
       "04 00 02 01 21 03 cfgNicEnable\n04 00 06 01 21 03 x 0\n",
       {{2, 1, 3, 0x21, "cfgNicEnable", ""}, {6, 1, 3, 0x21, "x", "0"}}},
      {"values keep their spaces, carriage returns go",
       "04 00 02 01 b1 03 na\rme  a b\r c \r\n",
       {{2, 1, 3, 0xb1, "name", " a b c "}}},
      {"a line missing a blank ends the reading",
       enable + "04 00 03 01 1103 x y\n" + enable,
       {{2, 1, 3, 0x21, "cfgNicEnable", "1"}}},
      {"a last line without newline counts",
       enable + "04 00 06 01 21 03 cfgNicUseDhcp 0",
       {{2, 1, 3, 0x21, "cfgNicEnable", "1"}, {6, 1, 3, 0x21, "cfgNicUseDhcp", "0"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    card.commands["getoid -g cfgLanNetworking"] = {c.reply};
    // Reset for every case, so a status of 0 must come from this call and not from the one before.
    int status = -1;
    EXPECT_EQ(readObjects("cfgLanNetworking", 0, &status), c.expected);
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(card.log.back(), "cmd getoid -g cfgLanNetworking");
}

TEST_F(NamedAccess, EntryCapabilitiesAndCapacity) {
  // The capabilities line, object 2 of kind 3, is dropped from the middle of the reply, while the
  // index line of kind 4 stays.
  card.commands["getoid -g cfgUserAdmin -i 3"] = {
      "08 03 01 04 01 02 cfgUserAdminIndex 3\n08 03 02 03 00 02 cfgUserAdminCapabilities 0x61c003ff\n"
      "08 03 03 01 71 03 cfgUserAdminUserName bob\n08 03 05 01 81 03 cfgUserAdminPrivilege 0x1\n"};
  int status = -1;
  std::vector<Rec> expected = {{1, 4, 2, 0x01, "cfgUserAdminIndex", "3"},
                               {3, 1, 3, 0x71, "cfgUserAdminUserName", "bob"},
                               {5, 1, 3, 0x81, "cfgUserAdminPrivilege", "0x1"}};
  EXPECT_EQ(readObjects("cfgUserAdmin", 3, &status), expected);
  // The capacity counts records kept, not lines read: with room for 2, the dropped capabilities
  // line takes no place and the user name still fits.
  EXPECT_EQ(readObjects("cfgUserAdmin", 3, &status, 2), std::vector<Rec>(expected.begin(), expected.begin() + 2));
  EXPECT_EQ(card.log.back(), "cmd getoid -g cfgUserAdmin -i 3");
}

TEST_F(NamedAccess, EmptyReplyAndFailures) {
  int status = -1;
  // An empty reply, or one whose first line is not an object line, has no
  // records and hands back no array (readObjects checks the array).
  for (const char *reply : {"", "no objects here\n", "03 00 02 01 31\n"}) {
    card.commands["getoid -g cfgMonitor"] = {reply};
    EXPECT_TRUE(readObjects("cfgMonitor", 0, &status).empty()) << reply;
    EXPECT_EQ(status, 0);
  }

  // As with the group list, the firmware code 4 and the transport status 517 below are passed on
  // as they are. Numbered access turns 517 into GETCFG_TRANSPORT instead.
  card.commands["getoid -g cfgMonitor"] = {"no such group\n", 4};
  {
    Output out;
    readObjects("cfgMonitor", 0, &status);
    EXPECT_EQ(out.text().rfind(kBlankOut, 0), 0u) << "the blank-out line comes first";
  }
  EXPECT_EQ(status, 4);
  card.commands["getoid -g cfgMonitor"] = {"", 0, 517};
  {
    Output out;
    readObjects("cfgMonitor", 0, &status);
  }
  EXPECT_EQ(status, 517);

  const std::string longName(60, 'g');
  readObjects(longName.c_str(), 0, &status);
  EXPECT_EQ(status, GETCFG_GROUP_NOT_FOUND) << "a command line that does not fit is not sent";
  // The last logged command is still the earlier one, which proves that nothing was sent for the
  // long name.
  EXPECT_EQ(card.log.back(), "cmd getoid -g cfgMonitor");

  GroupObject *objects = nullptr;
  int count = 0;
  EXPECT_EQ(getconfigGetGroupObjects("cfgMonitor", 0, &objects, 0, &count), GETCFG_BAD_PARAMETER);
  EXPECT_STREQ(getcfgMsg, "ERROR: Internal parameter invalid\n");
  EXPECT_EQ(getconfigGetGroupObjects(nullptr, 0, &objects, 64, &count), GETCFG_BAD_PARAMETER);
}

TEST_F(NumberedAccess, TransportKindFourMeansNamedAccess) {
  // This fixture leaves card_type alone, so the transport kind by itself switches the access. The
  // log holds the one command and no numbered get.
  g_spadmTransportType = 4;
  card.commands["getoid -g cfgMonitor"] = {"03 00 02 01 31 03 cfgMonitorBatteryRule 2\n"};
  int status = -1;
  EXPECT_EQ(readObjects("cfgMonitor", 0, &status).size(), 1u);
  EXPECT_EQ(card.log, std::vector<std::string>{"cmd getoid -g cfgMonitor"});
}

TEST_F(NumberedAccess, ValuesFollowTheObjectTable) {
  // One read of object 0 brings the whole group, each value ended by a carriage return. Values are
  // paired with the object table by position, and the capabilities record is kept here, unlike
  // under named access.
  card.objects[{4, 0, 0}] = {"0x3f\r1\r10.0.0.2\r255.255.255.0\r10.0.0.1\r0\r"};
  int status = -1;
  std::vector<Rec> expected = {
      {1, 3, 2, 0x00, "cfgNicCapabilities", "0x3f"},  {2, 1, 3, 0x21, "cfgNicEnable", "1"},
      {3, 1, 3, 0x11, "cfgNicIpAddress", "10.0.0.2"}, {4, 1, 3, 0x11, "cfgNicNetmask", "255.255.255.0"},
      {5, 1, 3, 0x11, "cfgNicGateway", "10.0.0.1"},   {6, 1, 3, 0x21, "cfgNicUseDhcp", "0"}};
  EXPECT_EQ(readObjects("cfgLanNetworking", 0, &status), expected);
  EXPECT_EQ(card.log, std::vector<std::string>{"get 4/0/0"});

  card.objects[{4, 0, 0}] = {"0x3f\r1\r10.0.0.2"};
  EXPECT_EQ(readObjects("cfgLanNetworking", 0, &status).size(), 2u)
      << "a value without its carriage return is not read";
  // Six values are ended before "extra": "0x3f", "1" and four empty ones. An empty value still
  // makes a record, and the seventh has no object in the table to belong to.
  card.objects[{4, 0, 0}] = {"0x3f\r1\r\r\r\r\rextra\r"};
  std::vector<Rec> six = readObjects("cfgLanNetworking", 0, &status);
  EXPECT_EQ(six.size(), 6u) << "the walk ends with the object table";
  EXPECT_EQ(six[3].value, "");

  // No value at all: no records and no array (readObjects checks the array).
  for (const char *reply : {"", "0x3f"}) {
    card.objects[{4, 0, 0}] = {reply};
    EXPECT_TRUE(readObjects("cfgLanNetworking", 0, &status).empty()) << reply;
    EXPECT_EQ(status, 0);
  }
}

TEST_F(NumberedAccess, UnnamedObjectsAreRecordsToo) {
  card.objects[{1, 0, 0}] = {"0x3fbf\r0x04\rp\rd\rv\rzep\rpc\r0x01\r0x10\r0x10\r0x10\r0x10\r0x10\rmisc\r"};
  int status = -1;
  std::vector<Rec> got = readObjects("idZepInfo", 0, &status);
  ASSERT_EQ(got.size(), 14u);
  // The eighth object has no name but still uses up its value. Skipping it would shift each later
  // value by one, and "misc" would no longer land on idZepMisc.
  EXPECT_EQ(got[7].name, "");
  EXPECT_EQ(got[7].value, "0x01");
  EXPECT_EQ(got[13].name, "idZepMisc");
}

TEST_F(NumberedAccess, Failures) {
  int status = -1;
  readObjects("cfgNoSuchGroup", 0, &status);
  EXPECT_EQ(status, GETCFG_GROUP_NOT_FOUND);
  EXPECT_STREQ(getcfgMsg, "ERROR: group \"cfgNoSuchGroup\" is not found");

  // The two lengths mark the limit: 511 characters fit and 512 do not, which leaves one byte of a
  // 512 byte field for the terminator.
  card.objects[{4, 0, 0}] = {"0x3f\r" + std::string(512, 'v') + "\r"};
  readObjects("cfgLanNetworking", 0, &status);
  EXPECT_EQ(status, GETCFG_NO_MEMORY) << "a value the record cannot hold";
  card.objects[{4, 0, 0}] = {"0x3f\r" + std::string(511, 'v') + "\r"};
  EXPECT_EQ(readObjects("cfgLanNetworking", 0, &status).size(), 2u);

  // A transport failure becomes GETCFG_TRANSPORT, while the firmware code 6 is returned unchanged.
  // File mode silences the message but not the blank-out line.
  struct Case {
    Reply answer;
    int fileMode, status;
    bool printed;
  } cases[] = {
      {{"", 0, 517}, 0, GETCFG_TRANSPORT, true},
      {{"", 0, 517}, 1, GETCFG_TRANSPORT, false},
      {{"refused", 6}, 0, 6, true},
      {{"refused", 6}, 1, 6, false},
  };
  for (const Case &c : cases) {
    // Gives every row its own number in a failure report, for example 106 for code 6 in file mode.
    SCOPED_TRACE(c.status + 100 * c.fileMode);
    card.objects[{4, 0, 0}] = c.answer;
    bConfigFile = c.fileMode;
    Output out;
    readObjects("cfgLanNetworking", 0, &status);
    EXPECT_EQ(status, c.status);
    std::string text = out.text();
    EXPECT_EQ(text.rfind(kBlankOut, 0), 0u);
    // Output longer than the blank-out line means that a message followed it.
    EXPECT_EQ(text.size() > kBlankOut.size(), c.printed) << text;
  }
}

TEST(NthField, Fields) {
  // Fields count from 0. Status 38 covers a missing field and a null argument, and -1 a field too
  // long for the buffer: with 4 bytes, "abc" and its terminator fit, but "abcd" needs 5.
  struct Case {
    const char *text;
    int n;
    const char *sep;
    int outSize, status;
    const char *field;
  } cases[] = {
      {"a b c\n", 0, " ", 16, 0, "a"},
      {"a b c\n", 1, " ", 16, 0, "b"},
      {"a b c\nx y\n", 2, " ", 16, 0, "c"},  // ends at the line end
      {"a b c\n", 2, " ", 16, 38, ""},       // no separator after the field
      {"a b\nc d\n", 2, " ", 16, 38, ""},    // the line ends before field 2
      {"abc def\n", 0, " ", 4, 0, "abc"},
      {"abcd ef\n", 0, " ", 4, -1, ""},
      {"", 0, " ", 4, 38, ""},
      {nullptr, 0, " ", 4, 38, ""},
      {"a b\n", 0, nullptr, 4, 38, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + (c.text ? c.text : "(null)"));
    char out[16];
    // Filling the buffer without a terminator makes sure that an empty result was written by the
    // call.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(getconfigGetNthField(c.text, c.n, c.sep, out, c.outSize), c.status);
    if (c.status == 0 || c.status == -1) {
      EXPECT_STREQ(out, c.field) << "the buffer is cleared first";
    }
  }
  char out[16];
  // The separator is matched as a whole, so field 1 starts after the comma and the blank.
  EXPECT_EQ(getconfigGetNthField("k=v, w=x, end\n", 1, ", ", out, sizeof out), 0);
  EXPECT_STREQ(out, "w=x") << "a separator of several characters";
}

}  // namespace
