// SPDX-License-Identifier: Apache-2.0
// The firmware command interpreter: words, platform limits, replies and
// return codes, and the public command list the tool's help relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "emulator/fw_registry.h"
#include "emulator/interpreter.h"
#include "zep/libzep.h"
#include "zep/zepctlxt.h"

namespace {

using emutest::TempCard;

struct Case {
  const char *platform;
  std::string line;
  int code;
  std::string contains;  // a piece of the reply
};

// A card time the sensor readings below are taken at (2026-01-01 00:00 UTC).
constexpr std::int64_t kPinnedTime = 1767225600;

void expectCases(const std::vector<Case> &cases) {
  for (const auto &c : cases) {
    TempCard card(c.platform);
    card->setClock([] { return kPinnedTime; });  // sensor readings follow the card's clock
    auto e = card.run(c.line);
    EXPECT_EQ(e.status, 0) << c.line;
    EXPECT_EQ(e.code, c.code) << c.platform << ": " << c.line << "\n" << e.reply;
    EXPECT_NE(e.reply.find(c.contains), std::string::npos) << c.platform << ": " << c.line << "\n" << e.reply;
  }
}

TEST(Interpreter, WordsAreSplitOnBlanks) {
  EXPECT_EQ(zep::emu::tokenize("getsysinfo -d "), (std::vector<std::string>{"getsysinfo", "-d"}));
  EXPECT_EQ(zep::emu::tokenize("  a\t b  "), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(zep::emu::tokenize("   ").empty());
  EXPECT_EQ(zep::emu::normalizedLine(" k3debug   fwver "), "k3debug fwver");
}

TEST(Interpreter, RefusalsCarryAFirmwareCodeAndText) {
  expectCases({
      {"korva3", "bogus ", 2, "ERROR: unknown command\n"},
      {"korva3", "", 2, "ERROR"},
      {"korva3", "!?", 6, "too long"},
      {"korva3", "getled ", 3, "not supported"},
      {"korva4", "getassettag ", 3, "not supported"},
      {"korva3", "vmdisconnect ", 3, "not supported"},
      {"korva3", "getsysinfo -x ", 1, "invalid option -x"},
      {"korva3", "getsysinfo -c ", 3, "modular"},
      {"korva3", "getsysinfo extra ", 1, "Usage: getsysinfo"},
      {"korva3", "coredumpdelete now ", 1, "ERROR"},
      {"korva3", "k3debug ", 1, "subcommand"},
      {"korva3", "k3debug nosuch ", 2, "nosuch"},
      {"korva3", "k3debug propget NO_SUCH ", 4, "NO_SUCH"},
      {"korva3", "k3debug gethelp -y ", 1, "-y"},
      {"korva3", "getssninfo -u ", 1, "requires an argument"},
      {"korva3", "getsvctag -m nosuch ", 4, "invalid module"},
      {"pelo-mc", "setled -m server-1 purple ", 1, "LED state"},
      {"pelo-mc", "setmnfgcfg 7 ", 1, "invalid mode"},
      {"pelo-mc", "getsensorinfo -s 99 ", 4, "sensor"},
      {"pelo-mc", "setsvctag -m server-1 0x5 TOOLONGTAG ", 1, "service tag"},
      {"pelo-mc", "setassettag ABCDEFGHIJK ", 1, "at most 10"},
      {"korva3", "sslcertview -t 3 ", 1, "certificate type"},
  });
}

TEST(Interpreter, PassThroughCommandsAnswer) {
  expectCases({
      {"korva3", "getsysinfo ", 0, "Watchdog Information:"},
      {"korva3", "clrsel ", 0, "cleared"},
      {"korva3", "getniccfg ", 0, "IP Address"},
      {"korva3", "getssninfo ", 0, "Session table"},
      {"korva3", "getssninfo -A -u root ", 0, "root"},
      {"korva3", "getsvctag ", 0, "system"},
      {"korva3", "getassettag -m system ", 0, "ASSET0001"},
      {"korva3", "sslcertview -t 1 -A ", 0, "\n"},
      {"korva3", "coredumpdelete ", 0, "coredump"},
      {"korva4", "vmdisconnect ", 0, "virtual media"},
      {"korva3", "k3debug fwver ", 0, "FIRMWARE_REVISION=3.20\n"},
      {"korva4", "k3debug fwver -b ", 0, "FIRMWARE_BUILD="},
      {"pelo", "k3debug propget FIRMWARE_REVISION", 0, "FIRMWARE_REVISION=2.50\n"},
      {"pelo-mc", "k3debug propget GENPLATTYPE ", 0, "GENPLATTYPE=4\n"},
      {"korva3", "k3debug hwstatus ", 0, "Hardware status"},
      {"korva3", "getfanspeed -f 2 ", 0, "4088 RPM"},
      {"korva3", "getpwrinfo -A ", 0, "1 Present"},
      {"pelo-mc", "getled -m server-1 ", 0, "server-1"},
      {"pelo-mc", "setled -m server-2 -l 2 ", 0, "blinking"},
      {"pelo-mc", "getmodinfo -A -G 2 ", 0, "switch-1"},
      {"pelo-mc", "getmnfgcfg ", 0, "mode = 0"},
      {"pelo-mc", "setmnfgcfg 1 ", 0, "set to 1"},
      {"pelo-mc", "getsensorinfo -s 1 ", 0, "Ambient"},
      {"pelo-mc", "setsvctag -m server-1 0x5 ABC1234 ", 0, "ABC1234"},
      {"pelo-mc", "setassettag -m chassis RACK-7 ", 0, "RACK-7"},
      {"pelo-mc", "getsysinfo -c -A ", 0, "MC-1800"},
  });
}

TEST(Interpreter, GetsysinfoOptionsChooseSections) {
  TempCard card;
  const std::string all = card.run("getsysinfo ").reply;
  const struct {
    std::string options;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"-d", {"ZEP Information:"}, {"System Information:", "Watchdog"}},
      {"-r", {"ZEP Information:"}, {"System Information:"}},
      {"-s", {"System Information:"}, {"ZEP Information:"}},
      {"-w", {"Watchdog Information:"}, {"ZEP Information:"}},
      {"-d -w", {"ZEP Information:", "Watchdog"}, {"System Information:"}},
      {"-dw", {"ZEP Information:", "Watchdog"}, {"System Information:"}},
      {"-A", {"3.20 (Build 07)\n"}, {"Information:", "= "}},
  };
  for (const auto &c : cases) {
    const std::string reply = card.run("getsysinfo " + c.options + " ").reply;
    for (const auto &p : c.present) EXPECT_NE(reply.find(p), std::string::npos) << c.options << "\n" << reply;
    for (const auto &a : c.absent) EXPECT_EQ(reply.find(a), std::string::npos) << c.options << "\n" << reply;
    EXPECT_NE(reply, all) << c.options;
  }
}

TEST(Interpreter, SetniccfgValidatesAndPersists) {
  TempCard card;
  const struct {
    std::string args;
    int code;
  } cases[] = {
      {"-s 10.1.2.3 255.255.255.0 10.1.2.1", 0},
      {"-s 10.1.2.256 255.255.255.0 10.1.2.1", 1},
      {"-s 10.1.2 255.255.255.0 10.1.2.1", 1},
      {"-s 10.1.2.3. 255.255.255.0 10.1.2.1", 1},
      {"-s 10.1.2.3 255.0.255.0 10.1.2.1", 1},    // holes in the mask
      {"-s 10.1.2.3 255.255.255.0 10.9.9.1", 1},  // gateway off the subnet
      {"-s 10.1.2.0 255.255.255.0 10.1.2.1", 1},  // network address
      {"-s 10.1.2.255 255.255.255.0 10.1.2.1", 1},
      {"-s 10.1.2.3 255.255.255.0", 1},
      {"-s -d", 1},
      {"", 1},
      {"-o extra", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(card.run("setniccfg " + c.args + " ").code, c.code) << c.args;
  std::string shown = card.run("getniccfg ").reply;
  EXPECT_NE(shown.find("= 10.1.2.3\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("= 10.1.2.1\n"), std::string::npos) << shown;
  ASSERT_EQ(card.run("setniccfg -d ").code, 0);
  EXPECT_NE(card.run("getniccfg ").reply.find("DHCP Enabled            = 1"), std::string::npos);
  ASSERT_EQ(card.run("setniccfg -o ").code, 0);
  EXPECT_NE(card.run("getniccfg ").reply.find("NIC Enabled             = 0"), std::string::npos);
}

// The tool's own check of a public command (spadmCheckFirmwarePublicCommand),
// asked through the controller library of the card in `directory`.
class PublicCheck {
 public:
  explicit PublicCheck(const std::string &directory) {
    setenv("ZEP_LOCAL_STATE", directory.c_str(), 1);
    pLibzep = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
    opened_ = pLibzep != nullptr && pLibzep->tpOpen() == 0;
    EXPECT_TRUE(opened_) << directory;
  }
  ~PublicCheck() {
    if (opened_) pLibzep->tpClose();
    pLibzep = nullptr;
    unsetenv("ZEP_LOCAL_STATE");
  }
  PublicCheck(const PublicCheck &) = delete;
  PublicCheck &operator=(const PublicCheck &) = delete;
  bool listedAsPublic(const std::string &name) const {
    return opened_ && spadmCheckFirmwarePublicCommand(name.c_str()) == 1;
  }

 private:
  bool opened_ = false;
};

// The row a word is listed from: its first listed row offered on the platform.
const zep::emu::FwCommand *listedRow(std::string_view word, unsigned platform) {
  for (const zep::emu::FwModule *module : zep::emu::fwModules())
    for (const auto &command : module->commands)
      if (command.word == word && command.listed && (command.platforms & platform) != 0) return &command;
  return nullptr;
}

TEST(GetHelp, EveryOfferedCommandIsListedInAllThreeForms) {
  for (const auto &platform : zep::emu::platformProfiles()) {
    TempCard card(std::string(platform.name).c_str());
    const PublicCheck check(card.directory());
    const std::string described = card.run("k3debug gethelp -v ").reply;
    const std::string withUsage = card.run("k3debug gethelp -v -y ").reply;
    EXPECT_LT(withUsage.size(), 4096u) << platform.name;
    for (const zep::emu::FwModule *module : zep::emu::fwModules()) {
      for (const auto &row : module->commands) {
        const std::string word(row.word);
        const zep::emu::FwCommand *command = listedRow(word, platform.bit);
        EXPECT_EQ(check.listedAsPublic(word), command != nullptr) << platform.name << " " << word;
        if (command == nullptr) continue;
        EXPECT_NE(described.find(word + " "), std::string::npos) << word;
        // The first occurrence is the description line, the next one the usage line.
        const size_t first = withUsage.find(word);
        ASSERT_NE(first, std::string::npos) << word;
        EXPECT_TRUE(first == 0 || withUsage[first - 1] == '\n') << word;
        const size_t lineEnd = withUsage.find('\n', first);
        EXPECT_NE(withUsage.substr(first, lineEnd - first).find(command->description), std::string::npos) << word;
        const size_t next = withUsage.find(word, lineEnd);
        ASSERT_NE(next, std::string::npos) << word;
        EXPECT_EQ(withUsage.substr(next, withUsage.find('\n', next) - next), command->usage) << word;
      }
    }
  }
}

TEST(GetHelp, ListsCommandsBeyondTheToolsTableThatAnswer) {
  TempCard card;
  const PublicCheck check(card.directory());
  for (const char *extra : {"getfanspeed", "getpwrinfo"}) {
    EXPECT_TRUE(check.listedAsPublic(extra)) << extra;
    EXPECT_EQ(card.run(std::string(extra) + " ").code, 0) << extra;
  }
}

}  // namespace
