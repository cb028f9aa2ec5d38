// SPDX-License-Identifier: Apache-2.0
// The help as users meet it: general help on two platforms and through the
// no-subcommand shortcut, and the help of representative subcommands.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_cases.h"
#include "support/process.h"
#include "support/subcommands.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Runs zepctl against cards of several platforms and compares its help and version output with
// expected texts. These are put together from shared pieces: a banner, a subcommand list for each
// view and a block of common options for the general help, and a usage text for a single
// subcommand. expectGeneralHelp cuts a typed general help into those pieces and checks what is
// left in the middle as firmware entries. The tests of single subcommands hand rows of arguments,
// output and exit status to expectCases. A change of wording or spacing in zepctl has to be
// repeated in these texts.
const std::string kBanner = std::string("zepctl version ") + ZEPCTL_TEST_VERSION + "\n";

// The leading newline makes the empty line that separates this block from the list above it.
// expectGeneralHelp measures the block from the end of the output, so nothing may follow its final
// empty line.
const std::string kCommonOptions =
    "\nCommand options common to all commands:\n\n"
    " -l <level>     specifies log level for debug\n"
    " -v <level>     specifies verbose level for screen output\n"
    " -L <filename>  specifies a debug logfile for output\n"
    "\nUsage of zepctl commands for remote administration :\n\n"
    " zepctl -r<ZEP IP address> -u<username> -p<password> <ZEP command and options>\n"
    " zepctl -r<ZEP IP address> -i <ZEP command and options>\n"
    "\n With the \"-i\" option, the username and password are entered interactively.\n\n";

// The table's subcommands as a Pelo/MC card offers them.
const std::string kPeloMcList =
    " help             -- display usage statement for a specified subcommand\n"
    " allowEnDisRem    -- enable/disable the remote console\n"
    "                     (not valid on Korva 4)\n"
    " clearasrscreen   -- clear the last ASR screen (last blue screen)\n"
    " clrzeplog        -- clear the ZEP log\n"
    " clrsel           -- clear the System Event Log (SEL)\n"
    " config           -- modifies the current ZEP configuration\n"
    " coredump         -- display the last ZEP coredump\n"
    " coredumpdelete   -- delete the ZEP coredump from memory\n"
    " fwupdate         -- execute or get status on ZEP firmware update\n"
    " getassettag      -- display asset tags\n"
    "                     (not valid on Korva 4)\n"
    " getconfig        -- display the current ZEP configuration\n"
    " getled           -- display the LED settings on a module\n"
    "                     (Pelo/MC only)\n"
    " getmnfgcfg       -- display manufacturing configuration mode\n"
    "                     (Pelo/MC only)\n"
    " getmodinfo       -- get module configuration and status information\n"
    "                     (Pelo/MC only)\n"
    " getniccfg        -- display the current IP configuration\n"
    " getzeplog        -- display the total number of entries in the ZEP Log\n"
    " getzeptime       -- display the time from the Remote Access Controller (ZEP)\n"
    " getsel           -- display total number of entries in the system event log\n"
    " getsensorinfo    -- get sensor status for the specified sensors\n"
    "                     (Pelo/MC only)\n"
    " getssninfo       -- display information about active sessions\n"
    " getsvctag        -- display service tags\n"
    " getsysinfo       -- display general ZEP and system information\n"
    " gettracelog      -- display ZEP trace log entries\n"
    " localauthenable  -- enable/disable local OS authentication\n"
    "                     (not valid on Korva 4)\n"
    " zepdump          -- dump ZEP status and state information for debug\n"
    " setmnfgcfg       -- set manufacturing configuration mode\n"
    "                     (Pelo/MC only)\n"
    " zepreset         -- reset the ZEP\n"
    " zepresetcfg      -- reset the ZEP to the default configuration\n"
    " serveraction     -- execute graceful/hard server reset, or power-on/off/cycle\n"
    " setassettag      -- set the specified asset tag\n"
    "                     (Pelo/MC only)\n"
    " setled           -- set the state of the LEDs on a module\n"
    "                     (Pelo/MC only)\n"
    " setniccfg        -- set NIC configuration info\n"
    " setzep           -- set hostname, OS name/type from host-to-ZEP\n"
    " setzeptime       -- set the time on the Remote Access Controller\n"
    "                     (not valid on Korva 4)\n"
    " sslcertupload    -- upload a server or Active Directory trusted CA certificate\n"
    " sslcertdownload  -- download a server or Active Directory CA certificate\n"
    " sslcertview      -- view a server or Active Directory CA certificate\n"
    " sslcsrgen        -- generate and download CSR from the ZEP or check CSR status\n"
    " testalphapage    -- test the ZEP alpha numeric paging feature\n"
    "                     (not valid on Korva 4)\n"
    " testemail        -- test the ZEP e-mail feature\n"
    " testnumpage      -- test the ZEP numeric paging feature\n"
    "                     (not valid on Korva 4)\n"
    " testtrap         -- test the ZEP SNMP trap feature\n"
    " version          -- display the version info of ZEPCTL\n";

// The table's subcommands as a Korva 4 card offers them.
const std::string kKorva4List =
    " help             -- display usage statement for a specified subcommand\n"
    " clearasrscreen   -- clear the last ASR screen (last blue screen)\n"
    " clrzeplog        -- clear the ZEP log\n"
    " clrsel           -- clear the System Event Log (SEL)\n"
    " config           -- modifies the current ZEP configuration\n"
    " coredump         -- display the last ZEP coredump\n"
    " coredumpdelete   -- delete the ZEP coredump from memory\n"
    " fwupdate         -- execute or get status on ZEP firmware update\n"
    " getconfig        -- display the current ZEP configuration\n"
    " getniccfg        -- display the current IP configuration\n"
    " getzeplog        -- display the total number of entries in the ZEP Log\n"
    " getzeptime       -- display the time from the Remote Access Controller (ZEP)\n"
    " getsel           -- display total number of entries in the system event log\n"
    " getssninfo       -- display information about active sessions\n"
    " getsvctag        -- display service tags\n"
    " getsysinfo       -- display general ZEP and system information\n"
    " gettracelog      -- display ZEP trace log entries\n"
    " zepdump          -- dump ZEP status and state information for debug\n"
    " zepreset         -- reset the ZEP\n"
    " zepresetcfg      -- reset the ZEP to the default configuration\n"
    " serveraction     -- execute graceful/hard server reset, or power-on/off/cycle\n"
    " setniccfg        -- set NIC configuration info\n"
    " setzep           -- set hostname, OS name/type from host-to-ZEP\n"
    " sslcertupload    -- upload a server or Active Directory trusted CA certificate\n"
    " sslcertdownload  -- download a server or Active Directory CA certificate\n"
    " sslcertview      -- view a server or Active Directory CA certificate\n"
    " sslcsrgen        -- generate and download CSR from the ZEP or check CSR status\n"
    " testemail        -- test the ZEP e-mail feature\n"
    " testtrap         -- test the ZEP SNMP trap feature\n"
    " version          -- display the version info of ZEPCTL\n"
    " vmdisconnect     -- force virtual media disconnect\n"
    "                     (Korva 4 only)\n";

// Every listed subcommand, whatever the platform.
const std::string kFullList =
    " help             -- display usage statement for a specified subcommand\n"
    " allowEnDisRem    -- enable/disable the remote console\n"
    "                     (not valid on Korva 4)\n"
    " clearasrscreen   -- clear the last ASR screen (last blue screen)\n"
    " clrzeplog        -- clear the ZEP log\n"
    " clrsel           -- clear the System Event Log (SEL)\n"
    " config           -- modifies the current ZEP configuration\n"
    " coredump         -- display the last ZEP coredump\n"
    " coredumpdelete   -- delete the ZEP coredump from memory\n"
    " fwupdate         -- execute or get status on ZEP firmware update\n"
    " getassettag      -- display asset tags\n"
    "                     (not valid on Korva 4)\n"
    " getconfig        -- display the current ZEP configuration\n"
    " getled           -- display the LED settings on a module\n"
    "                     (Pelo/MC only)\n"
    " getmnfgcfg       -- display manufacturing configuration mode\n"
    "                     (Pelo/MC only)\n"
    " getmodinfo       -- get module configuration and status information\n"
    "                     (Pelo/MC only)\n"
    " getniccfg        -- display the current IP configuration\n"
    " getzeplog        -- display the total number of entries in the ZEP Log\n"
    " getzeptime       -- display the time from the Remote Access Controller (ZEP)\n"
    " getsel           -- display total number of entries in the system event log\n"
    " getsensors       -- display ZEP sensor readings and information\n"
    "                     (Korva 3 only)\n"
    " getsensorinfo    -- get sensor status for the specified sensors\n"
    "                     (Pelo/MC only)\n"
    " getssninfo       -- display information about active sessions\n"
    " getsvctag        -- display service tags\n"
    " getsysinfo       -- display general ZEP and system information\n"
    " gettracelog      -- display ZEP trace log entries\n"
    " localauthenable  -- enable/disable local OS authentication\n"
    "                     (not valid on Korva 4)\n"
    " zepdump          -- dump ZEP status and state information for debug\n"
    " setmnfgcfg       -- set manufacturing configuration mode\n"
    "                     (Pelo/MC only)\n"
    " zepreset         -- reset the ZEP\n"
    " zepresetcfg      -- reset the ZEP to the default configuration\n"
    " serveraction     -- execute graceful/hard server reset, or power-on/off/cycle\n"
    " setassettag      -- set the specified asset tag\n"
    "                     (Pelo/MC only)\n"
    " setled           -- set the state of the LEDs on a module\n"
    "                     (Pelo/MC only)\n"
    " setniccfg        -- set NIC configuration info\n"
    " setzep           -- set hostname, OS name/type from host-to-ZEP\n"
    " setzeptime       -- set the time on the Remote Access Controller\n"
    "                     (not valid on Korva 4)\n"
    " sslcertupload    -- upload a server or Active Directory trusted CA certificate\n"
    " sslcertdownload  -- download a server or Active Directory CA certificate\n"
    " sslcertview      -- view a server or Active Directory CA certificate\n"
    " sslcsrgen        -- generate and download CSR from the ZEP or check CSR status\n"
    " testalphapage    -- test the ZEP alpha numeric paging feature\n"
    "                     (not valid on Korva 4)\n"
    " testemail        -- test the ZEP e-mail feature\n"
    " testnumpage      -- test the ZEP numeric paging feature\n"
    "                     (not valid on Korva 4)\n"
    " testtrap         -- test the ZEP SNMP trap feature\n"
    " version          -- display the version info of ZEPCTL\n"
    " vmdisconnect     -- force virtual media disconnect\n"
    "                     (Korva 4 only)\n";

// expectGeneralHelp looks each firmware entry up here, to show that the firmware part of a general
// help doesn't repeat a subcommand from the table.
const std::set<std::string> kTableNames = zeptest::subcommandNames();

// Checks a typed general help: the platform's list, then the firmware's own
// commands (each a table-unknown name, " -- " and its description, an empty
// line after it), then the common options. Returns the firmware's names.
std::vector<std::string> expectGeneralHelp(const Result &r, const std::string &list) {
  // The checks in this function are EXPECT, because ASSERT returns without a value and doesn't
  // compile in a function that returns a vector. A failed check therefore lets the rest run, and
  // the later lines have to guard their own arithmetic.
  EXPECT_EQ(r.status, 0);
  // The general help has an empty line between the banner and the list. The help of a single
  // subcommand has none there: its title follows the banner directly.
  const std::string head = kBanner + "\n" + list;
  // substr cuts the count to what is there, so an output shorter than the head gives a plain
  // mismatch and no exception.
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_GE(r.out.size(), head.size() + kCommonOptions.size());
  // The check above only records the failure. The sizes are unsigned, so on a short output the
  // subtractions below could wrap around and substr could throw std::out_of_range. The empty
  // result also makes a caller's search for a name fail.
  if (r.out.size() < head.size() + kCommonOptions.size()) return {};
  EXPECT_EQ(r.out.substr(r.out.size() - kCommonOptions.size()), kCommonOptions);
  // With a head of 3000 characters, common options of 600 and an output of 3700, this takes the
  // 100 characters from offset 3000. When the output is exactly head plus options, the string is
  // empty and the check on names at the end fails.
  const std::string extensions = r.out.substr(head.size(), r.out.size() - head.size() - kCommonOptions.size());
  std::vector<std::string> names;
  // The groups are the name, its padding and the description. The padding group leaves one blank
  // for the " -- " that follows it. The second newline is optional, so an entry matches with or
  // without an empty line after it.
  const std::regex entry(R"( (\S+)( *) -- ([^\n]*)\n\n?)");
  // The iterator searches for the next match and steps over text that doesn't fit, so this loop
  // alone wouldn't notice a stray line; the second pass below does. The iterator refers to the
  // regex and the string without copying them, so both have to be named objects that outlive the
  // loop.
  for (std::sregex_iterator it(extensions.begin(), extensions.end(), entry), end; it != end; ++it) {
    const std::string name = (*it)[1];
    EXPECT_EQ(kTableNames.count(name), 0u) << name << " is a table subcommand";
    // getfanspeed has 11 characters, so 5 blanks of padding must follow it before the " -- ". A
    // name of 16 characters or more gets none. The size is compared first because the subtraction
    // is unsigned: for a name of 18 characters, 16 - 18 would wrap to a huge number.
    const size_t padding = name.size() < 16 ? 16 - name.size() : 0;
    EXPECT_EQ(static_cast<size_t>((*it)[2].length()), padding) << name << ": a 16-character name field";
    names.push_back(name);
  }
  std::string rebuilt;
  // Joins the matched pieces again. Text that the search stepped over is missing from the result,
  // so equality shows that the entries follow one another from the first character of the middle
  // part to the last. A line without " -- " between two entries, for instance, leaves the joined
  // text shorter by that line.
  for (std::sregex_iterator it(extensions.begin(), extensions.end(), entry), end; it != end; ++it) {
    rebuilt += it->str();
  }
  EXPECT_EQ(rebuilt, extensions) << "firmware entries out of form";
  // An empty middle part passes both loops and the comparison above, since two empty strings are
  // equal. Only this check rejects it.
  EXPECT_FALSE(names.empty()) << "the firmware offers commands beyond the table";
  return names;
}

// The expected list keeps the entries marked Pelo/MC only and leaves out getsensors and
// vmdisconnect, which are marked for Korva 3 and Korva 4. The returned names let the test ask for
// one particular firmware command on top of the checks of form.
TEST(GeneralHelp, TypedOnPeloMcListsWhatTheCardOffersAndTheFirmwaresCommands) {
  Card card("pelo-mc");
  const auto names = expectGeneralHelp(card.zepctl({"help"}), kPeloMcList);
  EXPECT_NE(std::find(names.begin(), names.end(), "getfanspeed"), names.end());
}

// The upper-case argument shows that the subcommand is recognised whatever its case. The expected
// list has vmdisconnect, but no entry marked as not valid on Korva 4 or as Pelo/MC only. The
// returned names are dropped, because the helper has already checked their form and that there is
// at least one.
TEST(GeneralHelp, TypedOnKorva4) {
  Card card("korva4");
  expectGeneralHelp(card.zepctl({"HELP"}), kKorva4List);
}

// The output is compared as a whole, so a single firmware entry between the list and the common
// options would fail the test. The card is a Pelo/MC, yet getsensors and vmdisconnect have to
// appear, which shows that the list isn't filtered by platform here.
TEST(GeneralHelp, NoSubcommandListsEverythingAndAsksNoFirmware) {
  Card card("pelo-mc");
  // The first run has no arguments at all, the second has an option but no subcommand. Both have
  // to end in the same text and in status 0, so a missing subcommand counts as a request for help
  // and not as an error.
  for (const auto &args : std::vector<std::vector<std::string>>{{}, {"-v", "1"}}) {
    Result r = card.zepctl(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "\n" + kFullList + kCommonOptions);
  }
}

using zeptest::expectCases;
using Case = zeptest::CommandCase;

// Starts at the title line without the banner, so that each case can put kBanner in front. The
// blanks before the newlines in the usage lines are part of what zepctl prints and have to stay.
const std::string kGetconfigHelp =
    "getconfig -- display the current ZEP configuration\n"
    "\nUsage:\n\n"
    "zepctl getconfig [-f<filename>] [-g<group>] [-i<index>] \n"
    "                 [-u<username>] [-h] \n\n"
    " -f : save ZEP configuration info to file\n"
    " -g : get a single group object based on group name\n"
    " -i : specifies the index (used for indexed groups only)\n"
    " -u : get objects associated with specific user\n"
    " -h : display available ZEP configuration groups\n";

// The texts share one shape: the name with its description, a usage part, then a line for each
// option or operand. version and clrsel take neither, so their help ends with the usage line.
TEST(SubcommandHelp, UsageOfTableSubcommands) {
  Card card("korva3");
  // Each row holds the arguments, the expected output and the exit status. The second row shows
  // two rules at once: the name is found whatever its case but printed as the table spells it, and
  // the words after it are ignored.
  expectCases(card, {
                        {{"help", "getconfig"}, kBanner + kGetconfigHelp, 0},
                        {{"help", "GetConfig", "more", "words"}, kBanner + kGetconfigHelp, 0},
                        {{"help", "help"},
                         kBanner + "help -- display usage statement for a specified subcommand\n"
                                   "\nUsage:\n\nzepctl help <subcmd>\n\n"
                                   " <subcmd> : subcommand to display help for\n",
                         0},
                        {{"help", "fwupdate"},
                         kBanner + "fwupdate -- execute or get status on ZEP firmware update\n"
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
                                   " -f : specifies firmware image file to use for update\n",
                         0},
                        {{"help", "version"},
                         kBanner + "version -- display the version info of ZEPCTL\n\nUsage:\n\nzepctl version \n",
                         0},
                        // Error output silenced: the line ends of the usage line go with it.
                        {{"-v", "1", "help", "clrsel"},
                         kBanner + "clrsel -- clear the System Event Log (SEL)\n\nUsage:\n\nzepctl clrsel ",
                         0},
                    });
}

// The platform note stands at the start of its own line under the title, without the indent it has
// in the general list. The same text is expected on Korva 3 and, when "help" is the first
// argument, on Pelo/MC.
const std::string kGetsensorsHelp =
    "getsensors -- display ZEP sensor readings and information\n"
    "(Korva 3 only)\n"
    "\nUsage:\n\nzepctl getsensors [-A] [-E] [-s<sensor # 1-7>] [-h] \n\n"
    " -A : generate output in API mode\n"
    " -E : expanded output (used with -A only)\n"
    " -s : specify single sensor to display\n"
    " -h : display header info before sensor info\n";

// getsensors is marked for Korva 3 only, so the arguments that print its usage on the first card
// are refused with 255 on the second.
TEST(SubcommandHelp, AMaskedSubcommandOnTwoPlatforms) {
  Card korva3("korva3");
  expectCases(korva3, {{{"-v", "3", "help", "getsensors"}, kBanner + kGetsensorsHelp, 0}});

  // With an option before "help" the platform is known when the help runs.
  Card peloMc("pelo-mc");
  // The place of "help" decides both the status and the form of the error. For nosuch, "help" as
  // the first argument gives " ERROR:" and status 0, while an option before it gives "zepctl help:
  // ERROR:" and 255. getsensors is in the table, so its refusal first names the platform it
  // belongs to and then ends in the same line that an unknown name gets.
  expectCases(peloMc,
              {
                  {{"-v", "3", "help", "getsensors"},
                   kBanner + "\nSpecified subcommand \"getsensors\" is not supported on the \n"
                             "target KORVA configuration\n"
                             "(Korva 3 only)\n"
                             "\n"
                             "zepctl help: ERROR: invalid subcommand \"getsensors\"\n",
                   255},
                  // "help" first: the help runs before the platform is detected, so it
                  // filters nothing, and the invocation ends with 0 whatever it found.
                  {{"help", "getsensors"}, kBanner + kGetsensorsHelp, 0},
                  {{"help", "nosuch"}, kBanner + " ERROR: invalid subcommand \"nosuch\"\n", 0},
                  {{"-v", "3", "help", "nosuch"}, kBanner + "zepctl help: ERROR: invalid subcommand \"nosuch\"\n", 255},
              });
}

// Neither name is in kFullList, so these descriptions can't come from the table. The form differs
// too: the usage line begins with a blank and leaves out the word zepctl, no option lines follow,
// and the text ends without a newline.
TEST(SubcommandHelp, CommandsOnlyTheFirmwareKnows) {
  Card card("pelo");
  expectCases(card, {
                        // Hidden from the table's help: the firmware describes it.
                        {{"help", "k3debug"},
                         kBanner + "k3debug -- execute a debug subcommand\n\nUsage:\n\n"
                                   " k3debug <subcommand> [<subcommand args>]",
                         0},
                        {{"help", "getfanspeed"},
                         kBanner + "getfanspeed -- display the speeds of the server fans\n\nUsage:\n\n"
                                   " getfanspeed [-A] [-f <fan>]",
                         0},
                    });
}

// The banner is the whole output, with no empty line after it as in the general help. The second
// row shows that the name is accepted in upper case and that a further word changes nothing.
TEST(Version, OneLineWithTheBuildVersion) {
  Card card("pelo");
  expectCases(card, {{{"version"}, kBanner, 0}, {{"VERSION", "extra"}, kBanner, 0}});
}

}  // namespace
