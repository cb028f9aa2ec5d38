// SPDX-License-Identifier: Apache-2.0
// The invocation as users meet it: global options, credentials, platform
// masks, dispatch and pass-through, checked on exact output and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_cases.h"
#include "support/process.h"
#include "support/served_card.h"

namespace {

using zeptest::Card;
using zeptest::Result;

using zeptest::expectCases;
using Case = zeptest::CommandCase;

// Runs the zepctl program on simulated cards and compares its standard output and exit status with
// fixed texts. The tests follow an invocation inwards: option scanning, credentials, the version
// shortcut, the root check, dispatch by platform, the debug log, and finally faults planted in the
// card through zepd. Tables of plain refusals go through expectCases, while checks that relate
// several runs are written out. Cards are made inside the tests, so nothing carries over between
// tests, but runs within one test share a card, and their order matters for the appended log and
// the counted faults.
TEST(GlobalOptions, ErrorsEndWith255AndTheirMessage) {
  Card card;
  const std::string longName(256, 'n');
  expectCases(
      card,
      {
          {{"-v", "8", "getsysinfo"}, "zepctl:ERROR: -v opt argument.\n", 255},
          {{"-v", "x", "getsysinfo"}, "zepctl:ERROR: -v opt argument.\n", 255},
          {{"-l", "9", "getsysinfo"}, "zepctl:ERROR: Invalid argument.Valid logging levels are from 1 to 7 \n", 255},
          {{"-t", "zz", "getsysinfo"}, "zepctl:ERROR: -t opt argument.\n", 255},
          {{"-L", "zepctl.log"}, "zepctl:ERROR: missing filename\n", 255},
          {{"-L"}, " ERROR: option requires an argument -- L\n", 255},
          {{"-L", std::string(160, 'f'), "getsysinfo"}, "zepctl:ERROR: -L argument too long\n", 255},
          {{"-u", longName, "getsysinfo"}, "zepctl:ERROR: -u argument too long\n", 255},
          {{"-p", longName, "getsysinfo"}, "zepctl:ERROR: -p argument too long\n", 255},
          {{"-r", "10.0.0.1:", "-u", "root", "-p", "x", "getsysinfo"}, "zepctl:ERROR: -r port number invalid\n", 255},
          {{"-r", "10.0.0.1:65536", "-u", "root", "-p", "x", "getsysinfo"},
           "zepctl:ERROR: -r port number invalid\n",
           255},
          {{"-r", "10.0.0.1:-1", "-u", "root", "-p", "x", "getsysinfo"}, "zepctl:ERROR: -r port number invalid\n", 255},
          {{"-r", "1234567890.1234567890x", "-u", "root", "-p", "x", "getsysinfo"},
           "zepctl:ERROR: -r argument too long\n",
           255},
          {{"-x", "getsysinfo"}, " ERROR: illegal option -- x\n", 255},
          {{"-S"}, " ERROR: option requires an argument -- S\n", 255},
          {{"-Sx", "getsysinfo"}, " ERROR: illegal option -- x\n", 255},
          {{"-b", "getsysinfo"}, "", 255},
          {{"-v", "0", "-x", "getsysinfo"}, "", 255},
      });
}

TEST(GlobalOptions, RemoteAddressBounds) {
  Card card;
  // 21 characters are accepted, ports 0 and 65535 too: the invocation gets as
  // far as the (closed) loopback port.
  for (const char *address : {"127.0.0.1:00000000009", "127.0.0.1:0", "127.0.0.1:65535"}) {
    Result r = card.zepctl({"-r", address, "-u", "root", "-p", "x", "getsysinfo"});
    // Option errors about the address start with "zepctl:ERROR:", so the absence of that prefix is
    // what shows the address was accepted. The status cannot show it, as the connection fails
    // anyway.
    EXPECT_EQ(r.out.find("zepctl:ERROR:"), std::string::npos) << address << ": " << r.out;
    EXPECT_NE(r.status, 0) << address;
  }
}

TEST(GlobalOptions, TheLastRemoteAddressCountsPortIncluded) {
  zeptest::ServedCard served("korva3", "Root-pw1");
  // The served card answers on the port its address names.
  Result named = served.zepctl({"-r", served.address(), "getniccfg"});
  // This success proves that the server is up, so the failure of the second run can only be put
  // down to the address without a port.
  EXPECT_EQ(named.status, 0) << named.out;
  // A later -r without a port leaves none of the earlier one behind: the
  // default port is tried, where the served card does not listen.
  Result later = served.zepctl({"-r", "127.0.0.1", "getniccfg"});
  EXPECT_NE(later.status, 0) << later.out;
  EXPECT_EQ(later.out.find(served.address()), std::string::npos) << later.out;
}

TEST(GlobalOptions, CredentialCombinations) {
  Card card;
  const std::string needBoth = "ERROR: -r option requires -u and either -p or -i to be specified\n";
  // Without -p the host adds its hint on standard error (HostAnswers tests it).
  expectCases(card,
              {
                  {{"-r", "127.0.0.1", "-u", "root", "getsysinfo"}, needBoth, 255},
                  {{"-r", "127.0.0.1", "getsysinfo"}, needBoth, 255},
              },
              zeptest::Stderr::Unchecked);
  // The rows also fix which check wins. With -r, -p and -i but no -u, the answer is the -p | -i
  // conflict and not needBoth, so the conflict is reported ahead of the missing user name.
  expectCases(card, {
                        {{"-r", "127.0.0.1", "-p", "pw", "getsysinfo"}, needBoth, 255},
                        {{"-r", "127.0.0.1", "-u", "root", "-i", "getsysinfo"},
                         "ERROR: -u requires either -p or -i to be specified\n",
                         255},
                        {{"-r", "127.0.0.1", "-p", "pw", "-i", "getsysinfo"},
                         "ERROR: only one of the two is allowed, -p | -i\n",
                         255},
                        {{"-r", "127.0.0.1", "-u", "root", "-p", "pw", "-i", "getsysinfo"},
                         "ERROR: only one of the two is allowed, -p | -i\n",
                         255},
                        {{"-u", "root", "getsysinfo"}, "ERROR: -u, -p, -i opts without -r opts\n", 255},
                        {{"-i", "getsysinfo"}, "ERROR: -u, -p, -i opts without -r opts\n", 255},
                    });
}

TEST(GlobalOptions, AcceptedOptionsRunTheSubcommand) {
  Card card;
  Result plain = card.zepctl({"getsysinfo"});
  ASSERT_EQ(plain.status, 0) << plain.out;
  // An empty baseline would let the comparisons below pass on runs that print nothing.
  ASSERT_FALSE(plain.out.empty());
  // These forms must not change the output at all: switches alone, a repeated -v, and the
  // subcommand in capitals.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"-d", "getsysinfo"},
           {"-S", "getsysinfo"},
           {"-S", "-v", "3", "getsysinfo"},
           {"-t", "1f", "getsysinfo"},
           {"-v", "1", "-v", "3", "getsysinfo"},
           {"GETSYSINFO"},
       }) {
    Result r = card.zepctl(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, plain.out) << args[0];
  }
  // The word is passed on as the table writes it.
  Result upper = card.zepctl({"GETSYSINFO", "-d"});
  Result lower = card.zepctl({"getsysinfo", "-d"});
  EXPECT_EQ(upper.status, 0);
  EXPECT_EQ(upper.out, lower.out);
  // After the subcommand, -d belongs to the subcommand and changes its output; before it, as in
  // the list above, -d is a global option and does not. This difference shows that the word really
  // reached the subcommand in both spellings.
  EXPECT_NE(lower.out, plain.out);
  // Verbosity 0 silences everything, errors included.
  Result quiet = card.zepctl({"-v", "0", "bogus"});
  EXPECT_EQ(quiet.out, "");
  // Silence covers the text only; the unknown command still fails with 255.
  EXPECT_EQ(quiet.status, 255);
}

TEST(Version, ShortcutNeedsNeitherPrivilegesNorController) {
  zeptest::TempDir nowhere;
  zeptest::RunOptions options;
  // The state path lies below folders that do not exist, so a run that needed the card would have
  // none to open.
  options.env = {"ZEP_LOCAL_STATE=" + nowhere.file("missing/deeper/state")};
  // The pieces are joined as adjacent string literals, so ZEPCTL_TEST_VERSION has to be defined as
  // a quoted literal.
  const std::string expected = "zepctl version " ZEPCTL_TEST_VERSION "\n";
  Result r = zeptest::run(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", zeptest::binPath("zepctl"), "version"},
      options);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
  // The shortcut ignores letter case and any words that follow.
  Result upper = zeptest::run({zeptest::binPath("zepctl"), "VERSION", "ignored"}, options);
  EXPECT_EQ(upper.out, expected);
  EXPECT_EQ(upper.status, 0);
  // With an option first the shortcut is not taken: the table runs it.
  Card card;
  Result dispatched = card.zepctl({"-v", "3", "version"});
  EXPECT_EQ(dispatched.out, expected);
  EXPECT_EQ(dispatched.status, 0);
}

TEST(Privileges, LocalUseNeedsRoot) {
  Card card;
  card.zepctl({"getsysinfo"});  // create the card as root
  const std::string refused =
      "ERROR: Insufficient privilege level - You do not have\n"
      "the required privileges to run this application locally\n";
  // Even "help" is refused without root; the version shortcut tested above is the exception.
  for (const char *word : {"getsysinfo", "help"}) {
    zeptest::RunOptions options;
    options.env = card.env();
    Result r = zeptest::run(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", zeptest::binPath("zepctl"), word},
        options);
    EXPECT_EQ(r.out, refused) << word;
    EXPECT_EQ(r.status, 255) << word;
  }
}

TEST(Dispatch, RefusalsAndPassThrough) {
  Card card;
  // The two refusals differ: the first command is known but takes no words after it, while the
  // second is not known at all.
  expectCases(card, {
                        {{"coredumpdelete", "now"},
                         "zepctl coredumpdelete: ERROR: The specified subcommand does not accept options\n",
                         255},
                        {{"no-such-command"}, "ERROR: the command that was entered is not valid\n", 255},
                    });
  Result k3 = card.zepctl({"k3debug", "fwver"});
  EXPECT_EQ(k3.status, 0);
  // Only the presence of an equals sign is checked, so the test does not depend on the values
  // reported.
  EXPECT_NE(k3.out.find('='), std::string::npos) << k3.out;
  Result del = card.zepctl({"coredumpdelete"});
  EXPECT_EQ(del.err, "");
  for (const char *word : {"clrsel", "getniccfg", "getssninfo", "getsvctag", "getsysinfo"}) {
    Result r = card.zepctl({word});
    EXPECT_EQ(r.status, 0) << word << ": " << r.out;
    EXPECT_FALSE(r.out.empty()) << word;
  }
}

TEST(Dispatch, FirmwareOnlyCommandsArePassedThrough) {
  Card card;
  Result list = card.zepctl({"k3debug", "gethelp"});
  ASSERT_EQ(list.status, 0);
  // A public command of the firmware that the tool's own table does not hold.
  const std::string extra = "getfanspeed";
  // The trailing space and line feed make this match the whole end of a listed name, so a longer
  // command that merely begins with "getfanspeed" does not count. Unless the firmware lists the
  // command, the run below would say nothing about pass-through.
  ASSERT_NE(list.out.find(extra + " \n"), std::string::npos) << list.out;
  Result r = card.zepctl({extra});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(r.out.empty());
  EXPECT_NE(r.out, "ERROR: the command that was entered is not valid\n");
}

// The same word appears with both outcomes, for example getled refused on korva3 and offered on
// pelo-mc, which ties the refusal to the platform and not to the command.
TEST(Dispatch, PlatformMasks) {
  const std::string refused = "ERROR: command is not supported on the target ZEP\n";
  struct Mask {
    const char *platform;
    const char *word;
    bool offered;
  } masks[] = {
      {"pelo-mc", "getsensors", false}, {"korva3", "getled", false},       {"pelo-mc", "getled", true},
      {"korva4", "vmdisconnect", true}, {"korva3", "vmdisconnect", false}, {"korva4", "getassettag", false},
      {"korva4", "setzeptime", false},  {"pelo", "getmnfgcfg", false},
  };
  for (const auto &m : masks) {
    // The platform is given when the card is constructed, so the rows cannot share one card.
    Card card(m.platform);
    Result r = card.zepctl({m.word});
    if (m.offered) {
      // An offered command may still fail for reasons of its own, so only the mask's refusal text
      // is ruled out and the status is left open.
      EXPECT_NE(r.out, refused) << m.platform << " " << m.word;
    } else {
      EXPECT_EQ(r.out, refused) << m.platform << " " << m.word;
      EXPECT_EQ(r.status, 255) << m.platform << " " << m.word;
    }
  }
}

TEST(DebugLog, BannersFrameTheLoggedTexts) {
  Card card;
  const std::string log = card.file("debug.log");
  Result r = card.zepctl({"-l", "7", "-L", log, "getsysinfo"});
  ASSERT_EQ(r.status, 0);
  std::string text = zeptest::readFile(log);
  const std::string stars(55, '*');
  // Calling rfind with position 0 can match only at the start, so the opening banner must be the
  // very first thing in the file.
  ASSERT_EQ(text.rfind("\n\n" + stars + "\n* zepctl log file opened at  ", 0), 0u) << text;
  // What the screen shows must also stand unchanged in the log.
  EXPECT_NE(text.find(r.out), std::string::npos);
  size_t closing = text.find("\n" + stars + "\n* zepctl log file closed at  ");
  ASSERT_NE(closing, std::string::npos);
  // The last 56 characters, 55 stars and a line feed, must close the file, so nothing may be
  // logged after the closing banner.
  EXPECT_EQ(text.substr(text.size() - stars.size() - 1), stars + "\n");
  // Appending: a second run adds a second framed block.
  card.zepctl({"-l", "1", "-L", log, "getniccfg"});
  std::string twice = zeptest::readFile(log);
  // The first run's text must remain as an unchanged prefix; opening the log with truncation would
  // break this.
  EXPECT_EQ(twice.rfind(text, 0), 0u);
  EXPECT_GT(twice.size(), text.size());
}

TEST(DebugLog, FailuresBeforeTheLogOpensReachTheScreenOnly) {
  Card card;
  const std::string missing = card.file("no/such/dir/zepctl.log");
  Result r = card.zepctl({"-l", "7", "-L", missing, "getsysinfo"});
  EXPECT_EQ(r.out, "spadm: cannot open log file \"" + missing + "\"\n");
  EXPECT_EQ(r.status, 255);
  const std::string log = card.file("x.log");
  // The bad option is found while the options are still being scanned, so although -L came
  // earlier, the message goes to the screen and the log stays without text.
  Result illegal = card.zepctl({"-l", "7", "-L", log, "-Z", "getsysinfo"});
  EXPECT_EQ(illegal.out, " ERROR: illegal option -- Z\n");
  EXPECT_EQ(zeptest::readFile(log), "");
}

}  // namespace

namespace {

// Plants a fault in the card's state directory through zepd, where later zepctl runs on the same
// card meet it. ASSERT_EQ needs a function returning void, and on failure it leaves only this
// helper, not the calling test.
void addFault(const Card &card, const std::vector<std::string> &words) {
  std::vector<std::string> args = {"fault", "--state", card.stateDir(), "add"};
  args.insert(args.end(), words.begin(), words.end());
  Result r = card.zepd(args);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
}

TEST(Faults, ControllerBeingResetAndUnreachable) {
  Card card("korva3");
  // The count of 3 is matched to the runs that follow: getsysinfo, help, and a getsysinfo whose
  // result is not checked. The fourth run must then succeed, so adding or removing a run here
  // means adjusting the count.
  addFault(card, {"object-status", "569", "--object", "1.2", "--count", "3"});
  Result reset = card.zepctl({"getsysinfo"});
  EXPECT_EQ(reset.out, "The ZEP is currently being reset.  Please retry again later.\n");
  EXPECT_EQ(reset.status, 255);
  // "help" alone is still answered, with the general help.
  Result help = card.zepctl({"help"});
  EXPECT_EQ(help.status, 0);
  // The general help opens with the version line, so this tells it apart from the reset message.
  EXPECT_EQ(help.out.rfind("zepctl version ", 0), 0u) << help.out;
  // With the reset over, the card answers again.
  card.zepctl({"getsysinfo"});
  EXPECT_EQ(card.zepctl({"getsysinfo"}).status, 0);

  // A different object status on the same object leads to the "unable to communicate" text instead
  // of the reset one; a count of 1 covers the single run below.
  addFault(card, {"object-status", "515", "--object", "1.2", "--count", "1"});
  Result gone = card.zepctl({"getniccfg"});
  EXPECT_EQ(gone.out,
            "ERROR: Unable to communicate with ZEP controller. Please make sure that a ZEP\n"
            "controller is present in the server and appropriate software is installed.\n");
  EXPECT_EQ(gone.status, 255);
}

TEST(Faults, FirmwareCodesBecomeTheExitStatus) {
  Card card("korva3");
  // The firmware's code 3 must come through as the exit status, and its reply is printed behind
  // the subcommand's name and "Firmware:".
  addFault(card, {"command", "getniccfg", "--code", "3", "--reply", "no NIC\n", "--count", "1"});
  Result r = card.zepctl({"getniccfg"});
  EXPECT_EQ(r.out, "zepctl getniccfg: Firmware: no NIC\n");
  EXPECT_EQ(r.status, 3);
  // A negative result becomes 1; verbosity 7 shows the note.
  addFault(card, {"command", "getniccfg", "--code", "-5", "--reply", "bad\n", "--count", "2"});
  Result negative = card.zepctl({"getniccfg"});
  EXPECT_EQ(negative.status, 1);
  Result noted = card.zepctl({"-v", "7", "getniccfg"});
  // The note shows the result as an unsigned 32-bit number: -5 is 0x100000000 - 5 = 0xfffffffb.
  EXPECT_EQ(noted.out,
            "zepctl getniccfg: Firmware: bad\nzepctl:NOTE: converting negative return of 0xfffffffb to 1.\n");
  EXPECT_EQ(noted.status, 1);
  // Results outside 0-255 never exit 0.
  addFault(card, {"command", "getniccfg", "--code", "256", "--reply", "x\n", "--count", "1"});
  // An exit status keeps only the low 8 bits, so 256 passed on as it is would arrive as 0 and look
  // like success; 255 is expected instead.
  EXPECT_EQ(card.zepctl({"getniccfg"}).status, 255);
}

}  // namespace
