// SPDX-License-Identifier: Apache-2.0
// The emulated card's configuration database: what a new card holds, how it
// answers numbered reads and "getoid", and that passwords never come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/card.h"
#include "emulator/platform.h"
#include "support/process.h"
#include "zep/zepctlxt_config.h"

namespace {

using zep::emu::Card;

// `make` comes first in every test, because `card` is null until then. The directory is declared
// before the card, so the card is destroyed first, while its directory still exists.
class EmulatedConfig : public ::testing::Test {
 protected:
  zeptest::TempDir dir;
  std::unique_ptr<Card> card;

  // The platform name is also the file name in the temporary directory, so "korva3" and "korva4"
  // in one test keep separate state. A second call replaces the card held until then.
  void make(const char *platform) {
    ASSERT_EQ(Card::open(dir.file(platform), card, zep::emu::findPlatform(platform)), 0);
  }
  // Two results are kept apart: the return value of `objectGet` tells whether the call worked,
  // `status` is the firmware's own answer. Without `fw` a non-zero answer fails the test; with it
  // the caller receives the code and judges it.
  std::string get(int group, int object, int index, int *fw = nullptr) {
    std::string value;
    int status = 0;
    EXPECT_EQ(card->objectGet(group, object, index, value, status), 0);
    if (fw != nullptr) {
      *fw = status;
    } else {
      EXPECT_EQ(status, 0) << group << "." << object << "/" << index;
    }
    return value;
  }
  std::string command(const std::string &line, int *fw = nullptr) {
    std::string reply;
    int code = 0;
    EXPECT_EQ(card->command(line, reply, code), 0);
    if (fw != nullptr) {
      *fw = code;
    } else {
      EXPECT_EQ(code, 0) << line << ": " << reply;
    }
    return reply;
  }
};

// A line end at the very end of the text adds no empty element, so "a\nb\n" gives two lines and
// the sizes checked below are counts of real lines.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The table ends at an object with id 0, which is why id 0 is free to ask for a whole group.
size_t objectCount(const SpcmpObjectDesc *table) {
  size_t n = 0;
  while (table[n].objectId != 0) ++n;
  return n;
}

TEST_F(EmulatedConfig, EveryGroupAndEntryIsThere) {
  make("korva3");
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g) {
    SCOPED_TRACE(g->name);
    // A group without entries is read at index 0 alone; an indexed one is read from 1 to 16, index
    // 0 not being an entry.
    int first = g->indexMax ? 1 : 0, last = g->indexMax ? 16 : 0;
    for (int index = first; index <= last; ++index) {
      std::string whole = get(g->groupId, 0, index);
      ASSERT_FALSE(whole.empty());
      EXPECT_EQ(whole.back(), '\r') << "every value ends with a carriage return";
      // Each value carries one carriage return, so the count must equal the number of objects in
      // the table. A dropped value, or a return inside a value, breaks the equality.
      EXPECT_EQ(std::count(whole.begin(), whole.end(), '\r'), static_cast<long>(objectCount(g->objects)));
    }
    int fw = 0;
    get(g->groupId, 0, g->indexMax ? 17 : 1, &fw);
    EXPECT_NE(fw, 0) << "an entry past the last is unknown";
  }
  // An unknown group or object is the firmware's refusal, not a failed call: `get` still expects
  // `objectGet` to return 0 here.
  int fw = 0;
  get(19, 0, 0, &fw);
  EXPECT_NE(fw, 0);
  get(4, 7, 0, &fw);
  EXPECT_NE(fw, 0);
}

TEST_F(EmulatedConfig, ConstantsPlatformObjectsAndRoot) {
  make("korva3");
  EXPECT_EQ(get(4, 1, 0), "0x3f");
  EXPECT_EQ(get(16, 1, 0), "0x1ffff ");
  EXPECT_EQ(get(1, 2, 0), "0x03") << "the platform type comes from the profile";
  EXPECT_EQ(get(17, 7, 0), "1");
  EXPECT_EQ(get(8, 1, 5), "5");
  EXPECT_EQ(get(8, 3, 1), "root");
  // `get` without `fw` also demands firmware code 0, so this is a successful read of an empty name
  // and not a refused one.
  EXPECT_EQ(get(8, 3, 2), "");
  EXPECT_EQ(get(9, 3, 1), "") << "no trap destination is set";
  EXPECT_EQ(get(4, 6, 0), "0");
}

TEST_F(EmulatedConfig, PasswordsReadBackEmpty) {
  make("korva3");
  int fw = -1;
  std::string value;
  ASSERT_EQ(card->objectSet(8, 4, 1, "0123456789ABCDEF0123456789ABCDEF", fw), 0);
  ASSERT_EQ(fw, 0);
  ASSERT_EQ(card->objectSet(10, 6, 2, "dialpass", fw), 0);
  ASSERT_EQ(card->objectSet(8, 3, 2, "bob", fw), 0);
  EXPECT_EQ(get(8, 4, 1), "");
  EXPECT_EQ(get(10, 6, 2), "");
  EXPECT_EQ(get(8, 3, 2), "bob") << "other objects keep what is written";
  // Reading the whole group must not get round the rule for single objects. The password keeps its
  // place as an empty field: "root\r\r" is the name, its end, and the end of nothing. Searching
  // with `rfind` from position 0 makes this a test of the prefix.
  std::string whole = get(8, 0, 1);
  EXPECT_EQ(whole.find("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(whole.rfind("1\r0x61c003ff\rroot\r\r", 0), 0u);
}

TEST_F(EmulatedConfig, PlatformsDiffer) {
  make("korva3");
  // The text is copied now, as the next `make` puts another card in this one's place.
  std::string k3 = get(4, 0, 0);
  int fw = 0;
  command("getoid -t", &fw);
  EXPECT_NE(fw, 0) << "a numbered card does not describe itself";
  make("korva4");
  EXPECT_NE(get(4, 0, 0), k3);
  EXPECT_EQ(get(4, 6, 0), "1");
  EXPECT_EQ(get(1, 2, 0), "0x05");
}

TEST_F(EmulatedConfig, GetoidDescribesGroupsAndObjects) {
  make("korva4");
  std::vector<std::string> groups = lines(command("getoid -t"));
  ASSERT_EQ(groups.size(), 18u);
  // The bytes are hexadecimal: in "08 10 03" group 8 has 0x10 = 16 entries, and object 3, the user
  // name, tells whether one is in use. The order is not that of the ids, as position 14 holds
  // group 0x0c = 12.
  EXPECT_EQ(groups[0], "01 00 00 idZepInfo");
  EXPECT_EQ(groups[7], "08 10 03 cfgUserAdmin");
  EXPECT_EQ(groups[14], "0c 00 00 cfgOobSnmp");

  std::vector<std::string> lan = lines(command("getoid -g cfgLanNetworking"));
  ASSERT_EQ(lan.size(), 6u);
  // An object's line starts with group, entry and object: "04 00 01" is object 1 of the group
  // without entries, while "08 01 03" below is object 3 of user entry 1.
  EXPECT_EQ(lan[0], "04 00 01 03 00 02 cfgNicCapabilities 0x3f") << "capabilities first";
  EXPECT_EQ(lan[5], "04 00 06 01 21 03 cfgNicUseDhcp 1");

  int fw = -1;
  ASSERT_EQ(card->objectSet(8, 4, 3, "ABCDEF", fw), 0);
  std::vector<std::string> user = lines(command("getoid -g cfgUserAdmin -i 1"));
  EXPECT_EQ(user[0], "08 01 01 04 01 02 cfgUserAdminIndex 1");
  EXPECT_EQ(user[1], "08 01 02 03 00 02 cfgUserAdminCapabilities 0x61c003ff");
  EXPECT_EQ(user[2], "08 01 03 01 71 03 cfgUserAdminUserName root");
  // The line ends in the space after the name, since the value is left empty rather than the
  // object left out.
  EXPECT_EQ(user[3], "08 01 04 01 bd 03 cfgUserAdminPassword ");
  EXPECT_EQ(command("getoid -g cfgUserAdmin -i 3").find("ABCDEF"), std::string::npos);

  std::string info = command("getoid -g idZepInfo");
  EXPECT_NE(info.find(" idZepMisc "), std::string::npos);
  EXPECT_EQ(info.find("   "), std::string::npos) << "unnamed internal objects are not described";
  EXPECT_NE(info.find("01 00 02 03 01 02 idZepType 0x05\n"), std::string::npos);

  for (const char *bad : {"getoid -g cfgUserAdmin", "getoid -g cfgUserAdmin -i 17", "getoid -g cfgLanNetworking -i 3",
                          "getoid -g cfgNoSuch", "getoid", "getoid -g cfgUserAdmin -i x"}) {
    fw = 0;
    command(bad, &fw);
    EXPECT_NE(fw, 0) << bad;
  }
}

}  // namespace
