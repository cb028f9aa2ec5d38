// SPDX-License-Identifier: Apache-2.0
// zepreset, zepresetcfg and zepdump against an emulated card.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/process.h"
#include "support/terminal.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// The reply of zepctl to the commands tried below while the card is resetting; it goes with status
// 255.
constexpr char kBeingReset[] = "The ZEP is currently being reset.  Please retry again later.\n";

TEST(Zepreset, TheNextInvocationFindsTheCardResetting) {
  Card card("korva3");
  Result later = card.zepctl({"zepreset", "graceful", "600"});
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(later.out, "ZEP graceful reset will start in 600 seconds.\n");
  EXPECT_EQ(card.zepctl({"getsysinfo"}).status, 0);  // still up until the delay has passed

  // Without arguments the reset is soft and immediate, and it goes ahead although the graceful one
  // is still waiting for its delay.
  Result now = card.zepctl({"zepreset"});
  EXPECT_EQ(now.status, 0);
  EXPECT_EQ(now.out, "ZEP soft reset in progress.\n");
  // Even "setzep -d", which just reads host parameters, is turned away during a reset. The first
  // element spells out its type because the inner braces alone would not let the loop deduce one.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"getsysinfo"}, {"zepreset", "soft"}, {"setzep", "-d"}}) {
    Result r = card.zepctl(args);
    EXPECT_EQ(r.out, kBeingReset) << args[0];
    EXPECT_EQ(r.status, 255) << args[0];
  }
}

TEST(Zepreset, Refusals) {
  Card card("korva3");
  Result r = card.zepctl({"zepreset", "Hard"});
  // Reset types are case-sensitive: "Hard" is not "hard". zepctl refuses it with 255, whereas the
  // bad delay below is refused by the firmware with status 1.
  EXPECT_EQ(r.out, "zepctl zepreset: ERROR: invalid reset type, \"Hard\".\n");
  EXPECT_EQ(r.status, 255);
  r = card.zepctl({"zepreset", "soft", "soon"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("zepctl zepreset: Firmware: ERROR: invalid delay \"soon\"", 0), 0u) << r.out;
  // Nothing was reset by either.
  EXPECT_EQ(card.zepctl({"getsysinfo"}).status, 0);
}

const std::string kWarning = "Warning: Hard reset will destroy the PCI configuration space in the ZEP.";

// The confirmation as a person types it at a terminal.
TEST(Zepreset, HardResetAsksAtTheTerminal) {
  struct Case {
    std::string typed;
    bool resets;
  };
  // An empty line counts as a refusal. Every case gets a fresh card, since a confirmed reset
  // leaves the card refusing further commands.
  for (const Case &c : {Case{"no\n", false}, Case{"\n", false}, Case{"yes\n", true}}) {
    SCOPED_TRACE(c.typed);
    Card card("korva3");
    zeptest::Terminal term({zeptest::binPath("zepctl"), "zepreset", "hard"}, card.env());
    // Typing waits for the question, so the answer cannot arrive before zepctl asks for it.
    ASSERT_TRUE(term.waitFor("(Yes/No) = ")) << term.screen();
    EXPECT_NE(term.screen().find(kWarning), std::string::npos);
    term.type(c.typed);
    // Declining is not a failure: the exit status is 0 whichever answer was given, and the text
    // and the card's state tell the outcomes apart.
    EXPECT_EQ(term.wait(), 0);
    if (c.resets) {
      EXPECT_NE(term.screen().find("ZEP hard reset in progress."), std::string::npos) << term.screen();
      EXPECT_EQ(card.zepctl({"getsysinfo"}).out, kBeingReset);
    } else {
      EXPECT_NE(term.screen().find("Hard Reset aborted."), std::string::npos) << term.screen();
      EXPECT_EQ(card.zepctl({"getsysinfo"}).status, 0);
    }
  }
}

TEST(Zepreset, HardResetAnswerFromAPipe) {
  Card card("korva3");
  zeptest::RunOptions closed;  // end of input at once: not a yes
  // End of input is treated like "no", so a script without an answer cannot trigger a hard reset
  // by accident; the status is still 0.
  Result r = card.zepctl({"zepreset", "hard"}, closed);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nHard Reset aborted.\n"), std::string::npos);
  zeptest::RunOptions yes;
  yes.input = "YES\n";
  r = card.zepctl({"zepreset", "hard", "0"}, yes);
  EXPECT_EQ(r.status, 0);
  // The answer is accepted in capitals too. Piped input is not echoed, so the result follows the
  // question on the same line, and a delay of 0 gives the wording of an immediate reset.
  EXPECT_NE(r.out.find("(Yes/No) = ZEP hard reset in progress.\n"), std::string::npos) << r.out;
}

TEST(Zepresetcfg, ResetsTheConfigurationAndTheCard) {
  Card card("pelo");
  // Gives the card a setting of its own first, so that there is something to reset.
  ASSERT_EQ(card.zepctl({"setniccfg", "-s", "10.1.2.3", "255.255.255.0", "10.1.2.1"}).status, 0);
  Result r = card.zepctl({"zepresetcfg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ZEP configuration reset to defaults; the ZEP is resetting.\n");
  // The configuration cannot be read back at this point, because the command also resets the card.
  EXPECT_EQ(card.zepctl({"getniccfg"}).out, kBeingReset);
  // Needs a new card: the first one would answer with the reset message before its arguments could
  // be checked.
  r = Card("pelo").zepctl({"zepresetcfg", "now"});
  EXPECT_EQ(r.out, "zepctl zepresetcfg: ERROR: The specified subcommand does not accept options\n");
}

// The defaults are built in a scratch database that lives in memory: the
// working directory, here one holding a link by that database's name, is
// neither written nor in the way.
TEST(Zepresetcfg, LeavesTheWorkingDirectoryAlone) {
  Card card("korva4");
  zeptest::TempDir cwd;
  // Code that opened ":memory:" as a file would follow this link to /dev/null and fail to build a
  // database there.
  ASSERT_EQ(symlink("/dev/null", cwd.file(":memory:").c_str()), 0);
  zeptest::RunOptions options;
  options.cwd = cwd.path();
  Result r = card.zepctl({"zepresetcfg"}, options);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "ZEP configuration reset to defaults; the ZEP is resetting.\n");
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(cwd.path())) left.push_back(entry.path().filename());
  // Nothing was added beside the link, and the next check shows that the link was not replaced by
  // a regular file.
  EXPECT_EQ(left, std::vector<std::string>{":memory:"});
  EXPECT_EQ(zeptest::fileKind(cwd.file(":memory:")), "link");
}

// Counts section headings by the line that opens their box. The closing line starts with asterisks
// instead of "/", so a box counts once; the first one needs a line end before it to be found.
size_t boxes(const std::string &text) {
  size_t count = 0;
  for (size_t at = text.find("\n/****"); at != std::string::npos; at = text.find("\n/****", at + 1)) ++count;
  return count;
}

TEST(Zepdump, SectionsByPlatform) {
  // The six sections checked by name below appear on all three platforms; korva3 has getk3sensors
  // in addition, which makes seven.
  for (const auto &[platform, expected] :
       {std::pair<std::string, size_t>{"korva3", 7}, {"pelo-mc", 6}, {"korva4", 6}}) {
    SCOPED_TRACE(platform);
    Card card(platform);
    Result r = card.zepctl({"zepdump"});
    EXPECT_EQ(boxes(r.out), expected);
    for (const char *section : {"*   zepdump command\n", "*   getsysinfo\n", "*   coredump\n", "*   memmap\n",
                                "*   netstat\n", "*   getssninfo\n"}) {
      EXPECT_NE(r.out.find(section), std::string::npos) << section;
    }
    EXPECT_EQ(r.out.find("*   getk3sensors\n") != std::string::npos, platform == "korva3");
    EXPECT_NE(r.out.find("ZEP memory map:"), std::string::npos);
    EXPECT_NE(r.out.find("Active Internet connections"), std::string::npos);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Zepdump, AFailingSectionDoesNotStopTheDump) {
  Card card("pelo");
  // The two faults have different codes, 9 for a middle section and 7 for the last, so the exit
  // status shows which one is passed on.
  ASSERT_EQ(
      card.zepd({"fault", "add", "command", "memmap", "--code", "9", "--reply", "ERROR: memory map unavailable\n"})
          .status,
      0);
  ASSERT_EQ(
      card.zepd({"fault", "add", "command", "getssninfo", "--code", "7", "--reply", "ERROR: sessions busy\n"}).status,
      0);
  Result r = card.zepctl({"zepdump"});
  EXPECT_EQ(boxes(r.out), 6u);
  // The failing command's reply is printed under its own heading, where its normal output would
  // be.
  EXPECT_NE(r.out.find("*   memmap\n********************************************************************/\n"
                       "ERROR: memory map unavailable\n"),
            std::string::npos)
      << r.out;
  // The 9 from memmap is overtaken by the sections after it, so a status of 0 from zepdump would
  // not prove that every section succeeded.
  EXPECT_EQ(r.status, 7);  // the last section's code
  r = card.zepctl({"zepdump", "-f", "x"});
  EXPECT_EQ(r.out, "zepctl zepdump: ERROR: The specified subcommand does not accept options\n");
  // Extra words are refused by zepctl with its own 255, not with a section's code.
  EXPECT_EQ(r.status, 255);
}

}  // namespace
