// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/privileges.h"

#include <gtest/gtest.h>

namespace zep::zepd {
namespace {

// The first word decides, with or without a trailing space, except that setoid also depends on the
// group it writes and k3debug on its second word. An unlisted word such as clrselx needs just the
// login bit, while a bare k3debug needs the debug bit.
TEST(Privileges, CommandLinesNeedTheBitOfWhatTheyChange) {
  struct Case {
    const char* line;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"getsysinfo ", kPrivLogin},
      {"getssninfo -A ", kPrivLogin},
      {"", kPrivLogin},
      {"clrsel ", kPrivClearLogs},
      {"clearkorvalog", kPrivClearLogs},
      {"setniccfg -s 10.0.0.2 255.0.0.0 10.0.0.1 ", kPrivConfigure},
      {"setoid -g cfgLanNetworking -o cfgNicEnable 1", kPrivConfigure},
      {"setoid -g cfgUserAdmin -i 2 -o cfgUserAdminPrivilege 0x1ff", kPrivUsers},
      {"kor3reset 1 ", kPrivServer},
      {"serveraction powercycle ", kPrivServer},
      {"tolmcresetcfg ", kPrivServer},
      {"testalert -e -i 1", kPrivAlerts},
      {"d_fwupdate -u", kPrivFirmware},
      // The tool's own queries stay open to every login.
      {"k3debug gethelp", kPrivLogin},
      {"k3debug fwver ", kPrivLogin},
      {"k3debug propget FIRMWARE_REVISION", kPrivLogin},
      {"k3debug setprop X 1", kPrivDebug},
      {"k3debug", kPrivDebug},
      // A word that only begins like a privileged one is not it.
      {"clrselx", kPrivLogin},
  };
  // The quotes make an empty line or a trailing space visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(commandRequirement(c.line).bits, c.bits) << '"' << c.line << '"';
}

// The same split as for setoid lines, but with the group given by number.
TEST(Privileges, ObjectWritesInTheUserGroupAreUserAdministration) {
  EXPECT_EQ(objectSetRequirement(8).bits, kPrivUsers);
  EXPECT_EQ(objectSetRequirement(4).bits, kPrivConfigure);
}

TEST(Privileges, ParsesTheStoredText) {
  // Hexadecimal and decimal text give the same bits: 0x1ff is 256 + 240 + 15 = 511.
  EXPECT_EQ(parsePrivilege("0x1ff"), 0x1ffu);
  EXPECT_EQ(parsePrivilege("511"), 511u);
  EXPECT_EQ(parsePrivilege("0x9\n"), 9u);
  EXPECT_EQ(parsePrivilege(""), 0u);
  EXPECT_EQ(parsePrivilege("admin"), 0u);
  // Text after the number voids the whole value instead of leaving 0x1ff, so a malformed entry
  // grants no bits. The newline above is accepted.
  EXPECT_EQ(parsePrivilege("0x1ffz"), 0u);
  // Padded to three digits.
  EXPECT_EQ(hex(0x9), "0x009");
}

}  // namespace
}  // namespace zep::zepd
