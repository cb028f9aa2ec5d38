// SPDX-License-Identifier: Apache-2.0
// The firmware's part of the help: its extra commands and their usage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/row_trace.h"
#include "unit/runtime/scripted_controller.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zeptest::printed;
using zeptest::ScriptedController;

// Checks how the firmware's help text is cut into lines and printed. The parser takes one line
// apart into command and description and returns where the next line starts. The extension list
// prints the commands the tool's own table lacks, and the usage display searches the text for one
// name. A scripted controller supplies the firmware's answers and logs the queries. Split holds
// one parse result, with the number of characters consumed in place of the returned pointer.
struct Split {
  std::string command, description;
  size_t consumed;
};

Split split(const char *text) {
  // The sizes are the ones the parser assumes, as it gets no length arguments.
  char command[SPADM_HELP_COMMAND_LEN] = {};
  char description[SPADM_HELP_DESCRIPTION_LEN] = {};
  const char *next = cmdtableParseCommandAndDesc(text, command, description);
  return {command, description, static_cast<size_t>(next - text)};
}

TEST(ParseCommandAndDesc, CommandUpToTheFirstBlankDescriptionKeepsItsBlanks) {
  struct Case {
    const char *text;
    Split want;
  };
  // The consumed count includes the line end: 8 for the name, 3 blanks, 16 for the description and
  // 1 newline give 28. A description that is not empty ends with a newline, even if the text had
  // none, while an empty one stays empty. A leading blank gives an empty command.
  const Case cases[] = {
      {"racreset   reset  the card \nnext", {"racreset", "reset  the card \n", 28}},
      {"racreset\tby tab\n", {"racreset", "by tab\n", 16}},
      {"bare\nnext", {"bare", "", 5}},
      {"bare   \n", {"bare", "", 8}},
      {"  indented line\n", {"", "indented line\n", 16}},
      {"last line", {"last", "line\n", 9}},  // the end of the text ends the line
      {"", {"", "", 0}},
      {"\n", {"", "", 1}},
  };
  for (const auto &c : cases) {
    const Split got = split(c.text);
    EXPECT_EQ(got.command, c.want.command) << '"' << c.text << '"';
    EXPECT_EQ(got.description, c.want.description) << '"' << c.text << '"';
    EXPECT_EQ(got.consumed, c.want.consumed) << '"' << c.text << '"';
  }
}

TEST(ParseCommandAndDesc, LongTextsAreCutToTheirBuffers) {
  const std::string line = std::string(100, 'c') + " " + std::string(200, 'd') + "\nrest";
  // Four spare bytes behind each buffer are filled with # so that a write past the stated size
  // shows up.
  char command[SPADM_HELP_COMMAND_LEN + 4];
  char description[SPADM_HELP_DESCRIPTION_LEN + 4];
  std::memset(command, '#', sizeof command);
  std::memset(description, '#', sizeof description);
  const char *next = cmdtableParseCommandAndDesc(line.c_str(), command, description);
  EXPECT_EQ(std::string(command), std::string(63, 'c'));
  // The newline survives the cut: 126 characters, the newline and the terminator fill 128 bytes.
  EXPECT_EQ(std::string(description), std::string(126, 'd') + "\n");
  EXPECT_EQ(command[SPADM_HELP_COMMAND_LEN], '#');
  EXPECT_EQ(description[SPADM_HELP_DESCRIPTION_LEN], '#');
  // The part of the line that did not fit is skipped, so parsing goes on at the next line and not
  // in the middle of this one.
  EXPECT_STREQ(next, "rest");
}

TEST(ParseCommandAndDesc, NullArgumentsGiveNull) {
  char a[64], b[128];
  // Each argument is null in turn with the other two valid, so every one of the three checks is
  // needed.
  EXPECT_EQ(cmdtableParseCommandAndDesc(nullptr, a, b), nullptr);
  EXPECT_EQ(cmdtableParseCommandAndDesc("x y", nullptr, b), nullptr);
  EXPECT_EQ(cmdtableParseCommandAndDesc("x y", a, nullptr), nullptr);
}

TEST(CommandExtensions, ListsWhatTheTableDoesNotHold) {
  ScriptedController card;
  // The first name is in the tool's table and gets dropped. The same name in capitals is kept,
  // because this comparison respects case.
  card.commands["k3debug gethelp -v"] = {
      "getsysinfo display general ZEP and system information\n"
      "racreset   reset the card  now\n"
      "GETSYSINFO case counts\n"
      "arp\n"
      "averyveryverylongname shown as it is\n"};
  auto [result, out] = printed([] { return displayCommandExtensions(); });
  EXPECT_EQ(result, 0);
  // Names are padded to 16 columns but not cut. A description brings its own newline and the
  // format adds another, hence the blank line after racreset and none after arp, whose description
  // is empty.
  EXPECT_EQ(out,
            " racreset         -- reset the card  now\n\n"
            " GETSYSINFO       -- case counts\n\n"
            " arp              -- \n"
            " averyveryverylongname -- shown as it is\n\n");
  EXPECT_EQ(card.log, std::vector<std::string>{"cmd k3debug gethelp -v"});
}

TEST(CommandExtensions, StopsWhenTheNextLineStartsAtTheLastCharacter) {
  struct Case {
    const char *reply;
    std::string out;
  };
  // Another line is read when at least two characters remain: a lone "z" is left out, while "zz"
  // is listed with an empty description.
  const Case cases[] = {
      {"alpha one\nz", " alpha            -- one\n\n"},
      {"alpha one\nzz", " alpha            -- one\n\n zz               -- \n"},
      {"alpha one\n", " alpha            -- one\n\n"},
      {"", ""},
  };
  for (const auto &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    ScriptedController card;
    card.commands["k3debug gethelp -v"] = {c.reply};
    auto [result, out] = printed([] { return displayCommandExtensions(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, c.out) << '"' << c.reply << '"';
  }
}

TEST(CommandExtensions, FailedQueriesPrintNothing) {
  ScriptedController card;
  // The reply carries text as well as code 7, which shows that the text is discarded when the
  // firmware reports a failure.
  card.commands["k3debug gethelp -v"] = {"racreset reset\n", 7};
  auto [code, out] = printed([] { return displayCommandExtensions(); });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(out, "");
  card.commands["k3debug gethelp -v"] = {"", 0, 520};
  auto [status, none] = printed([] { return displayCommandExtensions(); });
  EXPECT_EQ(status, 520);
  EXPECT_EQ(none, "");
}

TEST(FirmwareCommandUsage, DescriptionThenTheNextOccurrenceAsUsage) {
  ScriptedController card;
  // The first racreset in the text supplies the description and the second the usage. The search
  // skips the arp lines and the firmware's own "Usage:" line; the heading in the output is printed
  // by the tool.
  card.commands["k3debug gethelp -v -y"] = {
      "arp      show the ARP table\n"
      "racreset   reset the card\n"
      "Usage:\n"
      "arp [-d <address>]\n"
      "racreset [hard | soft]\n"};
  auto [result, out] = printed([] { return cmdtableDisplayFirmwareCommandUsage("racreset"); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "racreset -- reset the card\n\nUsage:\n\n racreset [hard | soft]");
  // The parsed parts stay in these globals after the call, with the description's newline removed.
  EXPECT_STREQ(szCommand, "racreset");
  EXPECT_STREQ(szDescription, "reset the card");
}

TEST(FirmwareCommandUsage, WithoutASecondOccurrenceOnlyTheDescription) {
  ScriptedController card;
  // The name occurs once, so there is no usage text and the heading is left out too.
  card.commands["k3debug gethelp -v -y"] = {"ping check the link\nother\n"};
  auto [result, out] = printed([] { return cmdtableDisplayFirmwareCommandUsage("ping"); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "ping -- check the link\n");
  // A name found inside a word starts the command there.
  auto [r2, inWord] = printed([] { return cmdtableDisplayFirmwareCommandUsage("ther"); });
  // The search does not look for word boundaries: "ther" is found inside "other", and the line is
  // parsed from there.
  EXPECT_EQ(inWord, "ther -- \n");
}

TEST(FirmwareCommandUsage, NothingToShow) {
  ScriptedController card;
  card.commands["k3debug gethelp -v -y"] = {"ping check the link\n"};
  auto [missing, none] = printed([] { return cmdtableDisplayFirmwareCommandUsage("racreset"); });
  // A name that is not found is no error here; the caller has to decide whether the word is valid.
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(none, "");
  auto [null, none2] = printed([] { return cmdtableDisplayFirmwareCommandUsage(nullptr); });
  EXPECT_EQ(null, 0);
  EXPECT_EQ(none2, "");
  // Unlike the extension list, which returns the firmware's code, this display turns it into 0. A
  // transport status, as in the last case, is still returned.
  card.commands["k3debug gethelp -v -y"] = {"ping check the link\n", 3};
  auto [code, none3] = printed([] { return cmdtableDisplayFirmwareCommandUsage("ping"); });
  EXPECT_EQ(code, 0) << "a firmware code is no failure of the help";
  EXPECT_EQ(none3, "");
  card.commands["k3debug gethelp -v -y"] = {"", 0, 517};
  auto [status, none4] = printed([] { return cmdtableDisplayFirmwareCommandUsage("ping"); });
  EXPECT_EQ(status, 517);
  EXPECT_EQ(none4, "");
}

}  // namespace
