// SPDX-License-Identifier: Apache-2.0
// Usage blocks and platform limit notes, drawn from the subcommand table.
#include <gtest/gtest.h>

#include <string>

#include "unit/runtime/scripted_controller.h"
#include "xt/help_text.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zeptest::printed;

// Renders usage blocks and platform limit notes and compares them with literal text, blanks and
// line ends included. usage() sets the global card_type, runs DisplayCommandUsage under printed()
// and hands back what was written, so a test picks platform and verbosity by argument. Limit notes
// are checked in two ways: through the command table, where slotOf() turns a name into the slot
// number the call needs, and through limitNote() with a bare mask, which reaches combinations the
// table rows do not cover.
int slotOf(const char *name) {
  // Column 0 of a slot holds the name, and a null name ends the table, so the loop needs no count.
  for (int s = 0; spadm_cmdtable[s][0].name != nullptr; ++s) {
    if (std::string(spadm_cmdtable[s][0].name) == name) return s;
  }
  ADD_FAILURE() << name << " is not in the table";
  return -1;
}

// The default verbosity of 3 lets ordinary and error output through together; the clrsel cases
// show the difference, as their last line end is lost under SPADM_MSG_OUT.
std::string usage(const char *name, int cardType, int verbosity = 3) {
  card_type = cardType;
  auto [result, out] = printed(
      [name] {
        DisplayCommandUsage(name);
        return 0;
      },
      verbosity);
  // The global outlives the call: without this, a limit note test would run under the platform of
  // whichever usage case came before it.
  card_type = 0;
  return out;
}

TEST(UsageBlock, OptionsInBracketsAndOneLinePerDescribedOption) {
  EXPECT_EQ(usage("getconfig", 0),
            "\nUsage:\n\n"
            "zepctl getconfig [-f<filename>] [-g<group>] [-i<index>] \n"
            "                 [-u<username>] [-h] \n\n"
            " -f : save ZEP configuration info to file\n"
            " -g : get a single group object based on group name\n"
            " -i : specifies the index (used for indexed groups only)\n"
            " -u : get objects associated with specific user\n"
            " -h : display available ZEP configuration groups\n");
  EXPECT_EQ(usage("help", 0),
            "\nUsage:\n\nzepctl help <subcmd>\n\n"
            " <subcmd> : subcommand to display help for\n");
  // An option with several words, a positional argument without description.
  EXPECT_EQ(usage("setniccfg", 0),
            "\nUsage:\n\nzepctl setniccfg [-d] [-s <ipAddress> <netmask> <gateway>] [-o] \n\n"
            " -d : enable DHCP on the ZEP network interface controller\n"
            " -s : specifies static IP NIC configuration settings\n"
            " -o : Disable the ZEP network interface controller\n");
  EXPECT_EQ(usage("zepreset", 0), "\nUsage:\n\nzepctl zepreset [ hard | soft | graceful ] <delay in seconds>\n\n");
}

// Widths count the blank after each option. The first fwupdate line stands at 16 after the name,
// 33 after the -p option and 68 after the -g option, so the next option moves down whole. The
// second line is again at 68 after [-c], and [-s] would end at 72. serveraction stands at 61
// before <action>, whose 8 characters end on 69, so it stays on the line.
TEST(UsageBlock, WrapsBeforeColumn69UnderTheSubcommand) {
  // The continuation lines start under the first option, 16 columns in.
  EXPECT_EQ(usage("fwupdate", 0),
            "\nUsage:\n\n"
            "zepctl fwupdate [-p -u -d<path>] [-g -u -a<TFTP server IP address>] \n"
            "                [-d<TFTP server root path>] [-w<seconds>] [-D] [-c] \n"
            "                [-s] [-f<filename>] \n\n"
            " -p -u -d : use FTP to upload firmware image to ZEP from local directory\n"
            " -g -u -a : get firmware from TFTP server, and update firmware\n"
            " -d : directory where firmware update files are located (not valid with -D)\n"
            " -w : delay in seconds to wait before starting update (only valid with -u)\n"
            " -D : reset ZEP after update and reset configuration to defaults\n"
            " -c : verify an image in the ZEPdisk area (used alone)\n"
            " -s : get status of firmware update operation (used alone)\n"
            " -f : specifies firmware image file to use for update\n");
  // Reaching column 69 exactly still fits.
  EXPECT_EQ(usage("serveraction", 0),
            "\nUsage:\n\nzepctl serveraction [-s<sysNum>] [-d<delay>] [-w<cycleWait>] <action>\n\n"
            " -s : specifies a certain system number to which action applies\n"
            " -d : delay is number of seconds to wait before action is performed\n"
            " -w : specifies number of seconds between cycle\n"
            " <action> : powerdown, powerup, powercycle, hardreset, graceshutdown, gracereboot\n");
}

TEST(UsageBlock, OptionsThePlatformDoesNotShowAreLeftOut) {
  // Hiding -s and -w takes away their brackets and their description lines alike; the positional
  // argument stays.
  EXPECT_EQ(usage("serveraction", CARD_KORVA3),
            "\nUsage:\n\nzepctl serveraction [-d<delay>] <action>\n\n"
            " -d : delay is number of seconds to wait before action is performed\n"
            " <action> : powerdown, powerup, powercycle, hardreset, graceshutdown, gracereboot\n");
  EXPECT_EQ(usage("getsysinfo", CARD_PELO_MC),
            "\nUsage:\n\nzepctl getsysinfo [-d] [-r] [-w] [-s] [-A] [-c] \n\n"
            " -d : display ZEP details only\n -r : display ZEP details only\n"
            " -w : display watchdog information only\n -s : display host server details only\n"
            " -A : do not display headers or labels\n -c : display chassis details\n");
  EXPECT_EQ(usage("getsysinfo", CARD_KORVA4),
            "\nUsage:\n\nzepctl getsysinfo [-d] [-r] [-w] [-s] [-A] \n\n"
            " -d : display ZEP details only\n -r : display ZEP details only\n"
            " -w : display watchdog information only\n -s : display host server details only\n"
            " -A : do not display headers or labels\n");
  // Every option hidden: the bare start of the line.
  EXPECT_EQ(usage("getled", CARD_KORVA3), "\nUsage:\n\nzepctl getled \n");
}

TEST(UsageBlock, LineEndsOfTheUsageLineAreErrorOutput) {
  EXPECT_EQ(usage("clrsel", 0), "\nUsage:\n\nzepctl clrsel \n");
  EXPECT_EQ(usage("clrsel", 0, SPADM_MSG_OUT), "\nUsage:\n\nzepctl clrsel ");
  // Only -m is listed because -l has no description. With the line ends filtered out, the list
  // runs straight on from the usage line; the next case shows the two line ends alone.
  EXPECT_EQ(usage("getled", 0, SPADM_MSG_OUT),
            "\nUsage:\n\nzepctl getled [-m<module>] [-l<ledstate>] "
            " -m : displays LED settings for a specific module\n");
  EXPECT_EQ(usage("getled", 0, SPADM_MSG_ERR), "\n\n");
}

TEST(UsageByName, ExactNameOnlyAndHiddenSubcommandsToo) {
  // A name that is not found prints nothing, not even the heading. Different case, a mere prefix
  // and the empty name all count as not found.
  EXPECT_EQ(usage("GetConfig", 0), "");
  EXPECT_EQ(usage("getconf", 0), "");
  EXPECT_EQ(usage("", 0), "");
  auto [r, none] = printed([] {
    DisplayCommandUsage(nullptr);
    return 0;
  });
  EXPECT_EQ(none, "");
  EXPECT_EQ(usage("k3debug", 0), "\nUsage:\n\nzepctl k3debug <subcommand> [<subcommand args>]\n\n");
  // The subcommand's own platform mask is not consulted.
  EXPECT_EQ(usage("vmdisconnect", CARD_PELO), "\nUsage:\n\nzepctl vmdisconnect \n");
}

TEST(LimitNote, NamesThePlatformsOfTheTable) {
  struct Case {
    const char *name;
    // 1 puts 21 blanks before an "only" note. A "not valid on" note has them with 0 as well, as
    // the two allowEnDisRem rows show.
    int indent;
    int result;
    std::string out;
  };
  const std::string under(21, ' ');
  const Case cases[] = {
      {"getled", 1, 1, under + "(Pelo/MC only)\n"},
      {"getled", 0, 1, "(Pelo/MC only)\n"},
      {"getsensors", 0, 1, "(Korva 3 only)\n"},
      {"vmdisconnect", 0, 1, "(Korva 4 only)\n"},
      {"allowEnDisRem", 1, 1, under + "(not valid on Korva 4)\n"},
      {"allowEnDisRem", 0, 1, under + "(not valid on Korva 4)\n"},
      {"help", 1, 0, ""},
      {"getconfig", 0, 0, ""},
  };
  for (const auto &c : cases) {
    const int slot = slotOf(c.name);
    auto [result, out] = printed([&] { return DisplayKorvaCommandLimitations(slot, c.indent); });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(out, c.out) << c.name << " indent " << c.indent;
  }
  auto [quiet, out] = printed([&] { return DisplayKorvaCommandLimitations(slotOf("getled"), 0); }, SPADM_MSG_ERR);
  EXPECT_EQ(out, "") << "notes are ordinary output";
}

TEST(LimitNote, MasksBeyondTheTable) {
  using zep::xt::LimitNote;
  using zep::xt::limitNote;
  const std::string under(21, ' ');
  struct Case {
    // The rows label five bits: 0x01 Pelo/O, 0x02 Pelo, 0x04 Pelo/MC, 0x08 Korva 3 and 0x40 Korva
    // 4. Two labelled bits are named as "only"; with three, the note names the two that are
    // absent. So 0x46 holds 0x02, 0x04 and 0x40, and the text excludes Korva 3 and Pelo/O. 0xffff
    // means no limit and gives no text, unlike 0x5f, which also holds all five.
    int mask;
    int indent;
    LimitNote::Kind kind;
    std::string text;
  };
  // This text takes no indent: the 0x5f row asks for 1 and still expects it at column 0.
  const std::string unknown = "ERROR: Unknown card limitation in command table\n";
  const Case cases[] = {
      {0x09, 0, LimitNote::Note, "(Korva 3, Pelo/O only)\n"},
      {0x06, 1, LimitNote::Note, under + "(Pelo, Pelo/MC only)\n"},
      {0x46, 0, LimitNote::Note, under + "(not valid on Korva 3, Pelo/O)\n"},
      {0x4a, 0, LimitNote::Note, under + "(not valid on Pelo/O, Pelo/MC)\n"},
      {0x1c, 0, LimitNote::Note, "(Korva 3, Pelo/MC only)\n"},  // the unlabelled bit is not counted
      {0x0, 0, LimitNote::Unknown, unknown},
      {0x10, 0, LimitNote::Unknown, unknown},
      {0x5f, 1, LimitNote::Unknown, unknown},  // every labelled bit: nothing left to name
      {0xffff, 1, LimitNote::None, ""},
  };
  for (const auto &c : cases) {
    const auto note = limitNote(c.mask, c.indent);
    EXPECT_EQ(note.kind, c.kind) << std::hex << c.mask;
    EXPECT_EQ(note.text, c.text) << std::hex << c.mask;
  }
}

}  // namespace
