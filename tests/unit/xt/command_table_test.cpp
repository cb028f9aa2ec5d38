#include <gtest/gtest.h>

#include <string>

#include "zep/zepctlxt.h"

namespace {

// The table as users know it: name, mask, visibility and number of option rows.
struct Expected {
  const char *name;
  int mask;
  int visibility;
  int options;
};

constexpr Expected kSlots[] = {
    {"help", 0xffff, 3, 1},          {"allowEnDisRem", 0xffbf, 3, 1},
    {"clearasrscreen", 0xffff, 3, 0}, {"clrzeplog", 0xffff, 3, 0},
    {"clrsel", 0xffff, 3, 0},        {"config", 0xffff, 3, 6},
    {"coredump", 0xffff, 3, 0},      {"coredumpdelete", 0xffff, 3, 0},
    {"k3debug", 0xffff, 2, 1},       {"fwupdate", 0xffff, 3, 8},
    {"getassettag", 0xffbf, 3, 1},   {"getconfig", 0xffff, 3, 5},
    {"getled", 0x4, 3, 2},           {"getmnfgcfg", 0x4, 3, 0},
    {"getmodinfo", 0x4, 3, 3},       {"getniccfg", 0xffff, 3, 0},
    {"getzeplog", 0xffff, 3, 7},     {"getzeptime", 0xffff, 3, 2},
    {"getsel", 0xffff, 3, 9},        {"getsensors", 0x8, 3, 4},
    {"getsensorinfo", 0x4, 3, 2},    {"getssninfo", 0xffff, 3, 2},
    {"getsvctag", 0xffff, 3, 1},     {"getsysinfo", 0xffff, 3, 6},
    {"gettracelog", 0xffff, 3, 2},   {"localauthenable", 0xffbf, 3, 1},
    {"zepdump", 0xffff, 3, 0},       {"setmnfgcfg", 0x4, 3, 1},
    {"zepreset", 0xffff, 3, 1},      {"zepresetcfg", 0xffff, 3, 0},
    {"serveraction", 0xffff, 3, 4},  {"setassettag", 0x4, 3, 2},
    {"setled", 0x4, 3, 3},           {"setniccfg", 0xffff, 3, 3},
    {"setzep", 0xffff, 3, 5},        {"setzeptime", 0xffbf, 3, 4},
    {"setsvctag", 0x4, 2, 1},        {"sslcertupload", 0xffff, 3, 2},
    {"sslcertdownload", 0xffff, 3, 2}, {"sslcertview", 0xffff, 3, 2},
    {"sslcsrgen", 0xffff, 3, 4},     {"testalphapage", 0xffbf, 3, 2},
    {"testemail", 0xffff, 3, 2},     {"testnumpage", 0xffbf, 3, 2},
    {"testtrap", 0xffff, 3, 1},      {"version", 0xffff, 3, 0},
    {"vmdisconnect", 0x40, 3, 0},
};

TEST(CommandTable, MatchesTheSubcommandList) {
  constexpr int used = static_cast<int>(std::size(kSlots));
  ASSERT_EQ(used, 47);
  for (int s = 0; s < used; ++s) {
    const SpadmCmdRow *slot = spadm_cmdtable[s];
    ASSERT_NE(slot[0].name, nullptr) << s;
    EXPECT_STREQ(slot[0].name, kSlots[s].name);
    EXPECT_EQ(slot[0].cardMask, kSlots[s].mask) << kSlots[s].name;
    EXPECT_EQ(slot[0].visibility, kSlots[s].visibility) << kSlots[s].name;
    EXPECT_NE(slot[0].handler, nullptr) << kSlots[s].name;
    EXPECT_NE(slot[0].description, nullptr) << kSlots[s].name;
    int options = 0;
    while (options < 10 && slot[options + 1].name != nullptr) ++options;
    EXPECT_EQ(options, kSlots[s].options) << kSlots[s].name;
    for (int r = 1; r <= options; ++r) {
      EXPECT_EQ(slot[r].visibility, slot[0].visibility) << kSlots[s].name << " row " << r;
      EXPECT_NE(slot[r].argText, nullptr) << kSlots[s].name << " row " << r;
      EXPECT_NE(slot[r].description, nullptr) << kSlots[s].name << " row " << r;
    }
  }
  for (int s = used; s < SPADM_CMD_SLOTS; ++s) {
    for (int r = 0; r < SPADM_CMD_ROWS; ++r) {
      EXPECT_EQ(spadm_cmdtable[s][r].name, nullptr);
      EXPECT_EQ(spadm_cmdtable[s][r].cardMask, 0);
    }
  }
}

TEST(CommandTable, OptionRowsCarryTheirOwnMasks) {
  auto row = [](const char *name, int r) {
    for (int s = 0; spadm_cmdtable[s][0].name != nullptr; ++s) {
      if (std::string(spadm_cmdtable[s][0].name) == name) return spadm_cmdtable[s][r];
    }
    return SpadmCmdRow{};
  };
  EXPECT_EQ(row("getsysinfo", 6).cardMask, 0x4);
  EXPECT_STREQ(row("getsysinfo", 6).name, "-c");
  EXPECT_EQ(row("setzep", 1).cardMask, 0xffbf);
  EXPECT_EQ(row("serveraction", 1).cardMask, 0x4);
  EXPECT_EQ(row("serveraction", 2).cardMask, 0xffff);
  EXPECT_STREQ(row("serveraction", 4).name, "");
  EXPECT_STREQ(row("serveraction", 4).argText, "<action>");
  EXPECT_STREQ(row("setniccfg", 2).argText, " <ipAddress> <netmask> <gateway>");
  EXPECT_STREQ(row("fwupdate", 1).name, "-p -u -d");
  EXPECT_EQ(row("allowEnDisRem", 1).cardMask, 0xffff);
}

}  // namespace
