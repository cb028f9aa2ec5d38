// SPDX-License-Identifier: Apache-2.0
// zepd's command line: --help and --version answer on standard output,
// every option takes --opt=value as well as --opt value, commands say what
// they did, and values no card could use are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Runs the zepd program with tables of arguments and compares exit status, standard output and
// standard error with what each row expects. Within a test the rows run in order against the same
// directory, so later rows can depend on earlier ones: rule numbers, pace settings and image files
// carry over. Status 0 goes with text on standard output, 2 with a command line that is refused
// and 1 with a command that was understood but could not be done. The helpers shape messages and
// partial matches, and look on disk for a card that should not have been made.
std::string joined(const std::vector<std::string> &words) {
  std::string line;
  for (const auto &w : words) line += w + " ";
  return line;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The file card.db is taken as the sign that a card exists. F_OK asks only whether the name is
// there, not whether it can be read.
bool hasCard(const std::string &dir) { return access((dir + "/card.db").c_str(), F_OK) == 0; }

TEST(ZepdCommandLine, HelpAndVersionAnswerOnStandardOutput) {
  Card card;  // no card yet: asking for help must not make one
  const struct {
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {{"--help"}, "usage: zepd COMMAND [ARGS]\n"},
      {{"help"}, "usage: zepd COMMAND [ARGS]\n"},
      {{"--version"}, std::string("zepd ") + ZEPCTL_TEST_VERSION + "\n"},
      {{"help", "serve"}, "usage: zepd serve --state DIR"},
      {{"--help", "image"}, "usage: zepd image build"},
      {{"init", "--help"}, "usage: zepd init"},
      {{"init", "--platform", "korva4", "--help"}, "usage: zepd init"},
      {{"show", "--help"}, "usage: zepd show"},
      {{"fault", "--help"}, "usage: zepd fault"},
      {{"fault", "add", "--help"}, "usage: zepd fault"},
      {{"log", "--help"}, "usage: zepd log fill"},
      {{"log", "fill", "--help"}, "usage: zepd log fill"},
      {{"image", "--help"}, "usage: zepd image build"},
      {{"image", "build", "--help"}, "usage: zepd image build"},
      {{"image", "pace", "--help"}, "usage: zepd image build"},
      {{"serve", "--help"}, "usage: zepd serve --state DIR"},
      {{"user", "--help"}, "usage: zepd user --state DIR --name NAME"},
  };
  // The same card object serves all rows, and none of them may create its state, so the order of
  // these rows does not matter.
  for (const auto &c : cases) {
    Result r = card.zepd(c.args);
    EXPECT_EQ(r.status, 0) << joined(c.args) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the usage text may go on after `starts`, and a mismatch gives npos instead of 0.
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << joined(c.args) << ": " << r.out;
    EXPECT_EQ(r.err, "") << joined(c.args);
  }
  // The command list names every command.
  const std::string list = card.zepd({"help"}).out;
  // The two spaces before the name and the one after it tie the match to an entry of the list; the
  // same word inside a sentence of the help does not count.
  for (const char *name : {"init", "show", "fault", "log", "image", "serve", "user"})
    EXPECT_TRUE(contains(list, std::string("  ") + name + " ")) << name;
  // Checked after all the help calls, including the one where init already has its --platform
  // before --help comes.
  EXPECT_FALSE(hasCard(card.stateDir()));

  // Usage errors stay usage errors, on standard error.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {}, {"--bogus"}, {"help", "nosuch"}, {"serve", "--bogus", "--help"}, {"init", "--force=yes"}}) {
    // A call without arguments is a usage error, not a request for help, and --help does not
    // rescue an unknown option that stands before it.
    Result r = card.zepd(args);
    EXPECT_EQ(r.status, 2) << joined(args);
    EXPECT_EQ(r.out, "") << joined(args);
    EXPECT_TRUE(contains(r.err, "usage: zepd")) << joined(args) << r.err;
  }
}

// The first row creates the card that the later rows use, so it must stay first. The fault rules
// get #1, #2 and #3 from the order in which they are added; a new fault row in between would shift
// the numbers expected after it.
TEST(ZepdCommandLine, OptionsTakeTheirValueAfterAnEqualsSign) {
  zeptest::TempDir work;
  const std::string dir = work.file("card");
  const std::string image = work.file("firmimg.dm1");
  const std::string password = work.file("pw");
  zeptest::writeFile(password, "Operator-pw-1\n");
  // Mode 0600 leaves group and others no access. The init tests show a password file that the
  // group can read being refused.
  chmod(password.c_str(), 0600);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // a part of standard output, or of standard error for a refusal
  } cases[] = {
      {{"init", "--state=" + dir, "--platform=korva4"}, 0, "created a korva4 card in " + dir},
      {{"show", "--state=" + dir}, 0, "platform:  korva4"},
      {{"fault", "--state=" + dir, "add", "transport", "515", "--count=2", "--operation=open"},
       0,
       "#1 transport open: status 515, 2 uses left"},
      // Single-dash words are the firmware command's, a negative code a value.
      {{"fault", "add", "--state", dir, "command", "getoid", "-g", "cfgSerial", "--code=-5", "--reply=-x"},
       0,
       "#2 command getoid -g cfgSerial: code -5, reply \"-x\""},
      {{"fault", "--state", dir, "add", "object-status", "-7"}, 0, "#3 object-status: status -7"},
      {{"log", "fill", "--state=" + dir, "--zeplog=3", "--trace-lines=2", "--trace-width=60"}, 0, ""},
      {{"image", "build", "--platform=5", "--version=4.30", "--size=1000", "--seed=7", "-o", image},
       0,
       "wrote " + image + ": platform 5, version 4.30, 1000 payload bytes"},
      {{"image", "build", "--platform=5", "--version=4.31", "--size=10", "-o" + image}, 0, "version 4.31"},
      {{"image", "pace", "--state=" + dir, "--clock=queries", "--loading-queries=9"},
       0,
       "pace set: --clock queries --loading-queries 9 "},
      {{"user", "--state=" + dir, "--name=operator", "--password-file=" + password, "--privilege=0x3"},
       0,
       "user operator: privilege 0x003"},
      {{"serve", "--state=" + dir, "--listen=127.0.0.1:80000"}, 2, "bad value for --listen"},
      {{"serve", "--state=" + dir, "--idle-timeout=0"}, 2, "bad value for --idle-timeout"},
      {{"init", "--state=" + dir, "--force=1"}, 2, "--force takes no value"},
      {{"show", "--state="}, 2, "--state needs a directory"},
      {{"fault", "--state", dir, "add", "transport", "515", "--count"}, 2, "--count needs a value"},
  };
  for (const auto &c : cases) {
    // The program is run directly, not through a Card object, because init in the first row has to
    // make the card itself. The lambda is called on the spot and puts the program's path before
    // the row's own arguments.
    Result r = zeptest::run([&] {
      std::vector<std::string> argv = {zeptest::binPath("zepd")};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      return argv;
    }());
    EXPECT_EQ(r.status, c.status) << joined(c.args) << r.err;
    // The expected piece is looked for in standard output when the row succeeds and in standard
    // error when it is refused. A failure prints both streams.
    EXPECT_TRUE(contains(c.status == 0 ? r.out : r.err, c.out)) << joined(c.args) << ": " << r.out << r.err;
  }
  // Two filled trace lines of 60 characters with their line ends.
  const std::string trace = zeptest::run({zeptest::binPath("zepd"), "log", "dump", "--state=" + dir, "trace"}).out;
  const std::size_t second = trace.find("trace fill line 000002");
  ASSERT_NE(second, std::string::npos) << trace;
  // Steps back to the line's first character. If no newline comes before it, rfind gives npos, and
  // adding 1 wraps that to 0, the start of the text.
  const std::size_t start = trace.rfind('\n', second) + 1;
  // The + 1 counts the newline itself, so --trace-width=60 means 59 characters of text and the
  // line end.
  EXPECT_EQ(trace.find('\n', second) + 1 - start, 60u) << trace;
  // Both build rows wrote to this path, 4.30 first and then 4.31 with the path joined to -o.
  // Reading back 4.31 shows that the joined form reached the same file.
  EXPECT_TRUE(contains(zeptest::run({zeptest::binPath("zepd"), "image", "show", image}).out, "version 4.31"));
}

// Whole outputs are compared here, line ends included. The pace rows build on each other: the
// first prints a fresh card's settings, the second changes two of them and prints all eight, and
// --show must then read back the changed values (resends 5, reset 0).
TEST(ZepdCommandLine, CommandsSayWhatTheyDid) {
  Card card("korva3");
  const std::string image = card.file("firmimg.bin");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"fault", "list"}, "no fault rules\n"},
      {{"fault", "crash"}, "the firmware crashed (data abort in task main); the card holds its core dump\n"},
      {{"fault", "crash", "watchdog", "expired"},
       "the firmware crashed (watchdog expired); the card holds its core dump\n"},
      {{"fault", "clear"}, "fault rules cleared\n"},
      {{"image", "build", "--platform", "1", "--version", "3.40", "--size", "64", "-o", image},
       "wrote " + image + ": platform 1, version 3.40, 64 payload bytes\n"},
      {{"image", "pace"},
       "--clock seconds --loading-queries 2 --programming-queries 3 --loading-seconds 4 --programming-seconds 30 "
       "--tftp-wait-ms 1000 --tftp-resends 3 --reset-seconds 8\n"},
      {{"image", "pace", "--reset-seconds", "0", "--tftp-resends", "5"},
       "pace set: --clock seconds --loading-queries 2 --programming-queries 3 --loading-seconds 4 "
       "--programming-seconds 30 --tftp-wait-ms 1000 --tftp-resends 5 --reset-seconds 0\n"},
      {{"image", "pace", "--show"},
       "--clock seconds --loading-queries 2 --programming-queries 3 --loading-seconds 4 --programming-seconds 30 "
       "--tftp-wait-ms 1000 --tftp-resends 5 --reset-seconds 0\n"},
  };
  for (const auto &c : cases) {
    Result r = card.zepd(c.args);
    EXPECT_EQ(r.status, 0) << joined(c.args) << r.err;
    EXPECT_EQ(r.out, c.out) << joined(c.args);
  }
  // The table crashed the firmware twice; the reason given for the later crash must be in the dump
  // the card holds.
  EXPECT_TRUE(contains(card.zepd({"log", "dump", "coredump"}).out, "watchdog expired"));
}

TEST(ZepdCommandLine, ValuesNoCardCanUseAreRefused) {
  Card card("korva3");
  const std::string image = card.file("firmimg.bin");
  // Nothing creates this folder. The pace rows name it as their card, and the check after the loop
  // shows that they did not make one there.
  const std::string noCard = card.file("elsewhere");
  const std::string shortPassword = card.file("short");
  const std::string eightPassword = card.file("eight");
  // The two passwords have 7 and 8 characters, one on each side of the limit. The line end must
  // not be counted, or the short one would reach 8 and pass.
  for (const auto &[path, text] : {std::pair{shortPassword, "Seven-7"}, std::pair{eightPassword, "Eight-88"}}) {
    zeptest::writeFile(path, std::string(text) + "\n");
    chmod(path.c_str(), 0600);
  }
  // Refused builds and the accepted one at the end share this helper, so they all name the same
  // output file, whose absence is checked in between.
  auto build = [&](const std::string &platform, const std::string &version) {
    return std::vector<std::string>{"image", "build", "--platform", platform, "--version", version, "-o", image};
  };
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"image", "pace", "--state", noCard}, 1, "no card in " + noCard},
      {{"image", "pace", "--state", noCard, "--clock", "queries"}, 1, "no card in " + noCard},
      {{"image", "pace", "--show", "--clock", "queries"}, 2, "--show takes no settings"},
      {{"log", "fill"}, 2, "fill needs a count"},
      {{"log", "fill", "--trace-width", "80"}, 2, "fill needs a count"},
      {build("0", "4.30"), 2, "no card has platform number 0 (one of 1, 2, 3, 4, 5)"},
      {build("6", "4.30"), 2, "no card has platform number 6"},
      {build("4294967295", "4.30"), 2, "no card has platform number"},
      {build("5", "4"), 2, "--version takes a firmware version"},
      {build("5", "v"), 2, "--version takes a firmware version"},
      {build("5", "4.30-beta"), 2, "--version takes a firmware version"},
      {build("5", "4..30"), 2, "--version takes a firmware version"},
      {build("5", ".4"), 2, "--version takes a firmware version"},
      {build("5", "4."), 2, "--version takes a firmware version"},
      {build("5", "4.3\x1b[2J"), 2, "--version takes a firmware version"},
      {build("5", "4.30 "), 2, "--version takes a firmware version"},
      {build("5", std::string(30, '1') + ".1"), 2, "--version takes a firmware version"},
      {{"user", "--state", card.stateDir(), "--name", "op", "--password-file", shortPassword},
       1,
       "the password has fewer than 8 characters"},
  };
  for (const auto &c : cases) {
    Result r = card.zepd(c.args);
    EXPECT_EQ(r.status, c.status) << joined(c.args);
    EXPECT_TRUE(contains(r.err, c.err)) << joined(c.args) << ": " << r.err;
    EXPECT_EQ(r.out, "") << joined(c.args);
  }
  EXPECT_FALSE(hasCard(noCard));
  // This has to come before the last build of the test, which is accepted and uses the same path.
  EXPECT_NE(access(image.c_str(), F_OK), 0) << "a refused build wrote its image";
  // The refused login was not stored; the shortest allowed one is.
  Result eight = card.zepd({"user", "--state", card.stateDir(), "--name", "op", "--password-file", eightPassword});
  // The login name is the one from the refused row, so the password file alone decides between
  // refusal and success.
  EXPECT_EQ(eight.status, 0) << eight.err;
  // 29 digits and ".1" make 31 characters, which is accepted; the table's 30 digits and ".1" make
  // 32 and are refused.
  EXPECT_EQ(card.zepd(build("5", std::string(29, '1') + ".1")).status, 0);
}

}  // namespace
