// SPDX-License-Identifier: Apache-2.0
// "-v 2" (errors only), as the fleet recipes run zepctl: every failure still
// says what went wrong, with the status it has under the default mask, while
// "-v 1" shows what it always showed and the default shows each text once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Case {
  const char *platform;
  std::vector<std::string> args;
  int status;
  std::string errorsOnly;  // all that -v 2 prints
};

TEST(ErrorsOnly, FailuresArePrintedUnderVerbosityTwo) {
  zeptest::TempDir dir;
  const std::string badKey = dir.file("bad-key.ini"), empty = dir.file("empty.ini");
  zeptest::writeFile(badKey, "[cfgLanNetworking]\ncfgNope=1\n");
  zeptest::writeFile(empty, "");
  const Case cases[] = {
      {"korva3", {"getconfig", "-f", "/nonexistent/x.cfg"}, 11, "ERROR saving INI file!, status = 11\n"},
      {"korva3", {"config", "-f", "/nonexistent.cfg"}, 255, "Unable to open specified file: /nonexistent.cfg\n"},
      {"korva3",
       {"config", "-c", "-f", empty},
       255,
       "Unable to open specified file: " + empty + ": no section with a key\n"},
      {"korva3",
       {"config", "-f", badKey},
       255,
       "Problem exists on line 2 of config file\nERROR - Invalid object name specified \"cfgNope\"\n"},
      {"korva3",
       {"config", "-g", "cfgLanNetworking", "-o", "cfgNicEnable", "2"},
       33,
       "zepctl config: ERROR: invalid entry, expecting <0 | 1 | TRUE | FALSE>\n\n"},
      {"korva3",
       {"config", "-g", "cfgNoSuchGroup", "-o", "x", "1"},
       11,
       "ERROR: group \"cfgNoSuchGroup\" is not found\n"},
      {"korva3",
       {"config", "-g", "cfgUserAdmin", "-o", "cfgUserAdminUserName", "x"},
       13,
       "ERROR: -i <index> required for indexed group set\n"},
      {"korva3",
       {"config", "-i", "17", "-g", "cfgTraps", "-o", "cfgTrapsEnable", "1"},
       7,
       "ERROR: index must be between 1-16\n"},
      {"korva3",
       {"testtrap", "-i", "1"},
       255,
       "ERROR: trap with index 1 is not configured properly.\nPlease make sure the specified trap is configured "
       "and enabled\n"},
      {"korva4",
       {"help", "getassettag"},
       255,
       "\nSpecified subcommand \"getassettag\" is not supported on the \ntarget KORVA configuration\n\n"
       "zepctl help: ERROR: invalid subcommand \"getassettag\"\n"},
  };
  for (const Case &c : cases) {
    Card card(c.platform);
    const std::string what = c.args[0] + " " + c.args[1];
    // "-v 3" is the default mask; given as an option it keeps "help" from
    // being the first word, which would skip finding the platform.
    auto run = [&](const char *mask) {
      std::vector<std::string> words = c.args;
      words.insert(words.begin(), {"-v", mask});
      return card.zepctl(words);
    };
    const Result byDefault = run("3"), one = run("1"), two = run("2");
    EXPECT_EQ(byDefault.status, c.status) << what << ": " << byDefault.out;
    EXPECT_EQ(two.status, c.status) << what;
    EXPECT_EQ(one.status, c.status) << what;
    EXPECT_EQ(two.out, c.errorsOnly) << what;
    // Nothing here prints at level 2 alone but the last case's invalid
    // subcommand: -v 1 shows the default's output without it, and the default
    // shows every failure text once.
    std::string defaultWithoutErrors = byDefault.out;
    const std::string errorOnly = "zepctl help: ERROR: invalid subcommand \"getassettag\"\n";
    if (size_t at = defaultWithoutErrors.find(errorOnly); at != std::string::npos)
      defaultWithoutErrors.erase(at, errorOnly.size());
    EXPECT_EQ(one.out, defaultWithoutErrors) << what;
    const std::string firstLine = c.errorsOnly.substr(0, c.errorsOnly.find('\n', 1));
    EXPECT_EQ(count(byDefault.out, firstLine), 1u) << what << ": " << byDefault.out;
  }
}

}  // namespace
