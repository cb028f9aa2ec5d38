// SPDX-License-Identifier: Apache-2.0
// What each firmware command asks of a remote login: declared by every row
// of the command table and of its sub-verb tables, picked from the line.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "emulator/fw_registry.h"
#include "emulator/interpreter.h"

namespace {

namespace emu = zep::emu;
namespace priv = zep::emu::priv;

constexpr std::uint32_t kKnownBits = 0x0ff;

// One bit of the card's eight: a need of 0 would let any login through, and
// a need beyond them no login could meet.
bool oneKnownBit(std::uint32_t bits) { return std::popcount(bits) == 1 && (bits & ~kKnownBits) == 0; }

TEST(FwPrivilege, EveryCommandAndSubverbDeclaresOneKnownBit) {
  int rows = 0;
  for (const emu::FwModule *module : emu::fwModules()) {
    for (const emu::FwCommand &command : module->commands) {
      ++rows;
      EXPECT_TRUE(oneKnownBit(command.need.read())) << module->name << ": " << command.word;
      EXPECT_TRUE(oneKnownBit(command.need.write())) << module->name << ": " << command.word;
      for (const emu::FwSubverb &verb : command.subverbs) {
        EXPECT_TRUE(oneKnownBit(verb.need.read())) << command.word << " " << verb.word;
        EXPECT_TRUE(oneKnownBit(verb.need.write())) << command.word << " " << verb.word;
      }
    }
  }
  EXPECT_GT(rows, 40);
}

TEST(FwPrivilege, TheLinePicksTheNeed) {
  struct Case {
    const char *line;
    bool known;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"getsysinfo -d ", true, priv::kLogin},
      {"setps 1 off", true, priv::kServer},
      {"selftest", true, priv::kServer},
      {"selftest_status -v", true, priv::kLogin},
      {"selftest_status -c", true, priv::kClearLogs},
      {"selftest_status -vc", true, priv::kClearLogs},
      {"sslcsrgen -s", true, priv::kLogin},
      {"sslcsrgen -g", true, priv::kConfigure},
      {"sslcsrgen -s -g", true, priv::kConfigure},
      {"sslcertget -t 1", true, priv::kConfigure},
      {"sslcertdownload -t 2", true, priv::kFirmware},
      {"sslcertview -t 1 -A", true, priv::kLogin},
      {"setoid -g cfgLanNetworking -o cfgNicEnable \"1\"", true, priv::kConfigure},
      {"setoid -g cfgUserAdmin -i 2 -o cfgUserAdminPrivilege \"0x1ff\"", true, priv::kUsers},
      {"setoid -g cfgLanNetworking -g CFGUSERADMIN -o x \"1\"", true, priv::kUsers},
      {"k3debug fwver -b", true, priv::kLogin},
      {"k3debug gethelp -v", true, priv::kLogin},
      {"k3debug hwstatus", true, priv::kLogin},
      {"k3debug setprop X 1", true, priv::kDebug},
      {"k3debug", true, priv::kDebug},
      {"clrsel", true, priv::kClearLogs},
      {"d_fwupdate -s", true, priv::kFirmware},
      // Not commands: the card answers them with an error and runs nothing.
      {"", true, priv::kLogin},
      {"!?", true, priv::kLogin},
      // Unknown words, a prefix of a known one among them, are never run.
      {"nosuchcommand -x", false, priv::kLogin},
      {"clrselx", false, priv::kLogin},
      {"getsysinf", false, priv::kLogin},
  };
  for (const Case &c : cases) {
    const emu::FwLineNeed need = emu::lineNeed(c.line);
    EXPECT_EQ(need.known, c.known) << '"' << c.line << '"';
    EXPECT_EQ(need.bits, c.bits) << '"' << c.line << '"';
  }
}

}  // namespace
