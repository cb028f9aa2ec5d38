// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "support/subcommands.h"
#include "zep/zepctlxt.h"

namespace {

using zeptest::kSubcommandCount;
using zeptest::kSubcommands;

TEST(CommandTable, MatchesTheSubcommandList) {
  constexpr int used = kSubcommandCount;
  // Pins the list's size, so adding a subcommand means updating this number as well as the table
  // and the list.
  ASSERT_EQ(used, 47);
  for (int s = 0; s < used; ++s) {
    // Row 0 describes the command itself, and the rows after it its options, up to the first null
    // name.
    const SpadmCmdRow *slot = spadm_cmdtable[s];
    ASSERT_NE(slot[0].name, nullptr) << s;
    EXPECT_STREQ(slot[0].name, kSubcommands[s].name);
    EXPECT_EQ(slot[0].cardMask, kSubcommands[s].mask) << kSubcommands[s].name;
    EXPECT_EQ(slot[0].visibility, kSubcommands[s].visibility) << kSubcommands[s].name;
    EXPECT_NE(slot[0].handler, nullptr) << kSubcommands[s].name;
    EXPECT_NE(slot[0].description, nullptr) << kSubcommands[s].name;
    int options = 0;
    while (options < 10 && slot[options + 1].name != nullptr) ++options;
    EXPECT_EQ(options, kSubcommands[s].options) << kSubcommands[s].name;
    for (int r = 1; r <= options; ++r) {
      EXPECT_EQ(slot[r].visibility, slot[0].visibility) << kSubcommands[s].name << " row " << r;
      EXPECT_NE(slot[r].argText, nullptr) << kSubcommands[s].name << " row " << r;
      EXPECT_NE(slot[r].description, nullptr) << kSubcommands[s].name << " row " << r;
    }
  }
  // Slots past the last command must be empty in all their rows, because a null name is what ends
  // a walk over the table, as in the lookup of the next test.
  for (int s = used; s < SPADM_CMD_SLOTS; ++s) {
    for (int r = 0; r < SPADM_CMD_ROWS; ++r) {
      EXPECT_EQ(spadm_cmdtable[s][r].name, nullptr);
      EXPECT_EQ(spadm_cmdtable[s][r].cardMask, 0);
    }
  }
}

TEST(CommandTable, OptionRowsCarryTheirOwnMasks) {
  // Returns a copy of row r of the named command. An unknown name gives an empty row, whose zero
  // mask and null name fail the checks below.
  auto row = [](const char *name, int r) {
    for (int s = 0; spadm_cmdtable[s][0].name != nullptr; ++s) {
      if (std::string(spadm_cmdtable[s][0].name) == name) return spadm_cmdtable[s][r];
    }
    return SpadmCmdRow{};
  };
  EXPECT_EQ(row("getsysinfo", 6).cardMask, 0x4);
  EXPECT_STREQ(row("getsysinfo", 6).name, "-c");
  // All sixteen bits except 0x40.
  EXPECT_EQ(row("setzep", 1).cardMask, 0xffbf);
  EXPECT_EQ(row("serveraction", 1).cardMask, 0x4);
  EXPECT_EQ(row("serveraction", 2).cardMask, 0xffff);
  // An empty name is not a null one: this row has just an argument and does not end the option
  // rows.
  EXPECT_STREQ(row("serveraction", 4).name, "");
  EXPECT_STREQ(row("serveraction", 4).argText, "<action>");
  EXPECT_STREQ(row("setniccfg", 2).argText, " <ipAddress> <netmask> <gateway>");
  EXPECT_STREQ(row("fwupdate", 1).name, "-p -u -d");
  EXPECT_EQ(row("allowEnDisRem", 1).cardMask, 0xffff);
}

}  // namespace
