// SPDX-License-Identifier: Apache-2.0
// The help subcommand: general help, filtered by platform or not, and the
// help for one subcommand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "unit/runtime/scripted_controller.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zeptest::printed;
using zeptest::ScriptedController;

// Runs the help handler with chosen words and a chosen card type, and compares its output. General
// help prints the tool's table, then the firmware's extra commands, then the common options. Help
// for one word looks in the table first and asks the firmware when the word is hidden, unknown or
// not offered on this card. The header and the card type are globals, so they are set before a
// run, and the card type is put back to 0 after it.
const std::string kBanner = std::string("zepctl version ") + ZEPCTL_TEST_VERSION + "\n";
// Puts the platform note under the description: one leading blank, 16 columns for the name and 4
// for " -- " make 21.
const std::string kUnder(21, ' ');

struct Help {
  int result;
  std::string out;
};

// Runs the handler as the dispatcher would: `words` from "help" on.
Help help(std::vector<std::string> words, int cardType, int verbosity = 3) {
  // Set anew for every run, because general help shortens this global to "zepctl".
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl help:");
  card_type = cardType;
  std::vector<char *> argv;
  // The pointers lead into the strings of words, which therefore must stay unchanged until the
  // handler returns.
  for (auto &w : words) argv.push_back(w.data());
  // The closing null follows the C convention for argv and is not counted in the argument count
  // passed below.
  argv.push_back(nullptr);
  auto [result, out] = printed([&] { return spadm_cmd_help(static_cast<int>(words.size()), argv.data()); }, verbosity);
  // Type 0 filters nothing, so a later test does not inherit this platform.
  card_type = 0;
  return {result, out};
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(GeneralHelp, TypedHelpListsWhatThePlatformOffersThenTheFirmwaresCommands) {
  ScriptedController card;
  // getled is also in the tool's table, so racreset is the one line the firmware part should add.
  card.commands["k3debug gethelp -v"] = {"getled show LEDs\nracreset reset the card\n"};
  const Help h = help({"HELP"}, CARD_PELO_MC);
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(h.out.substr(0, kBanner.size() + 1), kBanner + "\n");
  EXPECT_TRUE(has(h.out,
                  "\n help             -- display usage statement for a specified subcommand\n"
                  " allowEnDisRem    -- enable/disable the remote console\n" +
                      kUnder +
                      "(not valid on Korva 4)\n"
                      " clearasrscreen   -- clear the last ASR screen (last blue screen)\n"));
  EXPECT_TRUE(has(h.out, " getled           -- display the LED settings on a module\n" + kUnder + "(Pelo/MC only)\n"));
  EXPECT_TRUE(has(h.out, " sslcertdownload  -- download a server or Active Directory CA certificate\n"));
  // The trailing blank makes the search match a listed name and not the beginning of a longer one.
  for (const char *absent : {" getsensors ", " vmdisconnect ", " k3debug ", " setsvctag "}) {
    EXPECT_FALSE(has(h.out, absent)) << absent;
  }
  // The firmware's own commands follow the table's, before the common options.
  EXPECT_TRUE(has(h.out,
                  " version          -- display the version info of ZEPCTL\n"
                  " racreset         -- reset the card\n\n"
                  "\nCommand options common to all commands:\n\n"));
  EXPECT_EQ(card.log, std::vector<std::string>{"cmd k3debug gethelp -v"});
  EXPECT_STREQ(g_hdr_str, "zepctl") << "later messages name the tool alone";
}

TEST(GeneralHelp, WithoutSubcommandEverythingIsListedAndTheFirmwareNotAsked) {
  ScriptedController card;
  std::snprintf(g_hdr_str, sizeof g_hdr_str, "zepctl help:");
  card_type = CARD_PELO_MC;
  // Written out without help(), which passes the number of words. Here the count is 0 although
  // argv[0] is present, and that is the case under test.
  char word[] = "help";
  char *argv[] = {word, nullptr};
  auto [result, out] = printed([&] { return spadm_cmd_help(0, argv); });
  card_type = 0;
  EXPECT_EQ(result, 0);
  // A command for Korva 3 is listed although the card type is Pelo/MC, so the platform filter is
  // off in this case.
  EXPECT_TRUE(
      has(out, " getsensors       -- display ZEP sensor readings and information\n" + kUnder + "(Korva 3 only)\n"));
  EXPECT_TRUE(has(out, " getled "));
  // Hidden commands stay hidden even when nothing is filtered by platform.
  EXPECT_FALSE(has(out, " k3debug "));
  EXPECT_TRUE(card.log.empty());
}

TEST(GeneralHelp, EndsWithTheCommonOptionsAndRemoteUsage) {
  ScriptedController card;
  card.commands["k3debug gethelp -v"] = {"", 0, 517};  // the firmware part is left out silently
  const Help h = help({"help"}, 0);
  EXPECT_EQ(h.result, 0);
  const std::string tail = " vmdisconnect     -- force virtual media disconnect\n" + kUnder +
                           "(Korva 4 only)\n"
                           "\nCommand options common to all commands:\n\n"
                           " -l <level>     specifies log level for debug\n"
                           " -v <level>     specifies verbose level for screen output\n"
                           " -L <filename>  specifies a debug logfile for output\n"
                           "\nUsage of zepctl commands for remote administration :\n\n"
                           " zepctl -r<ZEP IP address> -u<username> -p<password> <ZEP command and options>\n"
                           " zepctl -r<ZEP IP address> -i <ZEP command and options>\n"
                           "\n With the \"-i\" option, the username and password are entered interactively.\n\n";
  // Needed before the subtraction below, which would wrap around if the output were shorter than
  // the expected end.
  ASSERT_GE(h.out.size(), tail.size());
  EXPECT_EQ(h.out.substr(h.out.size() - tail.size()), tail);
  EXPECT_TRUE(has(h.out, " getsensors ")) << "card type 0 filters nothing";
}

TEST(SubcommandHelp, DescriptionLimitAndUsage) {
  ScriptedController card;
  // Words after the subcommand have no effect. The platform note appears here even though the card
  // supports the command.
  EXPECT_EQ(help({"help", "getled", "ignored", "words"}, CARD_PELO_MC).out,
            kBanner +
                "getled -- display the LED settings on a module\n"
                "(Pelo/MC only)\n"
                "\nUsage:\n\nzepctl getled [-m<module>] [-l<ledstate>] \n\n"
                " -m : displays LED settings for a specific module\n");
  const Help h = help({"help", "GETCONFIG"}, 0);
  EXPECT_EQ(h.result, 0);
  // Searching backwards from position 0 can match at the start alone, so this tests a prefix
  // without comparing the whole usage text.
  EXPECT_EQ(h.out.rfind(kBanner + "getconfig -- display the current ZEP configuration\n\nUsage:", 0), 0u)
      << "the table's spelling of the name";
  // Words found in the table and valid for the card are answered without a query to the firmware.
  EXPECT_TRUE(card.log.empty());
}

TEST(SubcommandHelp, NotSupportedOnThisPlatform) {
  ScriptedController card;
  // This query returns bare names, and it is used to decide whether the firmware knows the word.
  card.commands["k3debug gethelp"] = {"racreset \nclrsel \n"};
  const std::string note =
      "\nSpecified subcommand \"getled\" is not supported on the \ntarget KORVA configuration\n"
      "(Pelo/MC only)\n\n";
  const Help h = help({"help", "GetLed"}, CARD_KORVA3);
  EXPECT_EQ(h.result, 255);
  // The note uses the table's spelling, getled, while the error repeats the word as typed, GetLed.
  EXPECT_EQ(h.out, kBanner + note + "zepctl help: ERROR: invalid subcommand \"GetLed\"\n");
  // The error is error output; the note is ordinary output.
  EXPECT_EQ(help({"help", "getled"}, CARD_KORVA3, SPADM_MSG_OUT).out, kBanner + note);

  // A word the firmware offers itself gets the firmware's usage instead.
  card.commands["k3debug gethelp"] = {"getled \n"};
  // Once the name list contains the word, this second query supplies the description and the
  // usage.
  card.commands["k3debug gethelp -v -y"] = {"getled  firmware LED view\ngetled [-m <module>]\n"};
  const Help fw = help({"help", "getled"}, CARD_KORVA3);
  EXPECT_EQ(fw.result, 0);
  // The note is still printed first, since the firmware is asked after the table has ruled the
  // command out.
  EXPECT_EQ(fw.out, kBanner + note + "getled -- firmware LED view\n\nUsage:\n\n getled [-m <module>]");
}

TEST(SubcommandHelp, HiddenAndUnknownWordsAskTheFirmware) {
  ScriptedController card;
  card.commands["k3debug gethelp"] = {"k3debug \nracreset \n"};
  card.commands["k3debug gethelp -v -y"] = {"k3debug debug commands\nk3debug <subcommand>\n"};
  const Help hidden = help({"help", "k3debug"}, 0);
  EXPECT_EQ(hidden.result, 0);
  EXPECT_EQ(hidden.out, kBanner + "k3debug -- debug commands\n\nUsage:\n\n k3debug <subcommand>");
  // The order matters: the list of names is checked first, and the longer usage text is fetched
  // after the word was found in it.
  EXPECT_EQ(card.log, (std::vector<std::string>{"cmd k3debug gethelp", "cmd k3debug gethelp -v -y"}));

  const Help unknown = help({"help", "nosuch"}, CARD_PELO);
  EXPECT_EQ(unknown.result, 255);
  // There is no platform note, because the word is not in the table and so has no limit to report.
  EXPECT_EQ(unknown.out, kBanner + "zepctl help: ERROR: invalid subcommand \"nosuch\"\n");
  // Firmware unreachable: the word is simply invalid.
  card.commands["k3debug gethelp"] = {"", 0, 517};
  EXPECT_EQ(help({"help", "racreset"}, 0).result, 255);
}

TEST(SubcommandHelp, HelpForHelpOnAnyPlatform) {
  ScriptedController card;
  // No platform note stands between the description and the usage, as help has no platform limit.
  EXPECT_EQ(help({"help", "help"}, CARD_KORVA4).out, kBanner +
                                                         "help -- display usage statement for a specified subcommand\n"
                                                         "\nUsage:\n\nzepctl help <subcmd>\n\n"
                                                         " <subcmd> : subcommand to display help for\n");
}

}  // namespace
