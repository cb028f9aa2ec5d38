// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_library.h"
#include "support/row_trace.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_ops.h"

namespace {

using opstest::FakeLibrary;
using opstest::runHandler;

// Tests handlers that switch settings, clear a screen, read sensors or act on the server.
// localauthenable and serveraction depend on the firmware revision, obtained with this query: the
// former is refused from 3.20 on, the latter on a Korva 3 below 2.0. localauthenable then reads or
// writes object 18/13/0, which is logged apart from firmware commands, so a log of one entry means
// that it stopped after the query. The remaining handlers build a single line from their arguments
// or answer without touching the library.
constexpr char kRevision[] = "k3debug propget FIRMWARE_REVISION";

// Entries such as "set 18/13/0=TRUE" are skipped; the rest lose the four characters of "cmd ", so
// expectations can be written as bare firmware lines.
std::vector<std::string> sent(const FakeLibrary &lib) {
  std::vector<std::string> lines;
  for (const auto &r : lib.log) {
    if (r.rfind("cmd ", 0) == 0) lines.push_back(r.substr(4));
  }
  return lines;
}

TEST(Localauthenable, FirmwareVersionsComparedAsNumbers) {
  struct Case {
    std::string reply;
    bool passes;
  };
  // Major and minor are compared as separate integers. 3.2 passes because 2 is below 20, though as
  // a decimal fraction it would equal 3.20; 10.0 is refused although its text sorts before "3".
  // Anything from a second "=" on is ignored, so "3.05=build7" counts as 3.5.
  const Case cases[] = {
      {"FIRMWARE_REVISION=3.19", true},        {"FIRMWARE_REVISION=2.0", true},
      {"FIRMWARE_REVISION=3.2", true},         {"FIRMWARE_REVISION=3.19\n", true},
      {"FIRMWARE_REVISION=3.20", false},       {"FIRMWARE_REVISION=3.20\n", false},
      {"FIRMWARE_REVISION=3.21", false},       {"FIRMWARE_REVISION=4.0", false},
      {"FIRMWARE_REVISION=10.0", false},       {"FIRMWARE_REVISION=3.20=build7", false},
      {"FIRMWARE_REVISION=3.05=build7", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    FakeLibrary lib;
    lib.commands[kRevision] = {c.reply};
    lib.objects[{18, 13, 0}] = {"TRUE"};
    auto run = runHandler(spadm_cmd_localauthenable, {"localauthenable"});
    if (c.passes) {
      EXPECT_EQ(run.result, 0);
      EXPECT_EQ(run.out, "localauthenable setting is TRUE\n");
    } else {
      EXPECT_EQ(run.result, 255);
      EXPECT_EQ(run.out, "ERROR: This command is not supported in ZEP firmware 3.20 and later\n");
      // The one entry is the revision query; the setting itself is not read on refused firmware.
      EXPECT_EQ(lib.log.size(), 1u);
    }
  }
}

TEST(Localauthenable, VersionQueryFailures) {
  FakeLibrary lib;
  // The query fails with firmware code 5, which is passed on as the result. The message for this
  // path ends without a newline, unlike the one for an unreadable reply below.
  lib.commands[kRevision] = {"", 5};
  auto run = runHandler(spadm_cmd_localauthenable, {"localauthenable", "TRUE"});
  EXPECT_EQ(run.result, 5);
  EXPECT_EQ(run.out, "zepctl localauthenable: Firmware: ERROR: Could not determine target firmware version");

  // Three replies that yield no version: no equals sign, nothing after it, and a value that is not
  // a number. The query itself succeeded, so there is no code to pass on and the result is 255.
  for (const char *reply : {"FIRMWARE_REVISION 3.19\n", "FIRMWARE_REVISION=\n", "X=beta"}) {
    lib.commands[kRevision] = {reply};
    run = runHandler(spadm_cmd_localauthenable, {"localauthenable"});
    EXPECT_EQ(run.result, 255) << reply;
    EXPECT_EQ(run.out, "zepctl localauthenable: ERROR: Could not determine target firmware version\n");
  }

  // A transport failure takes a third path: its own code is returned and the library's text
  // replaces the version message.
  lib.commands[kRevision] = {"", 0, 569};
  lib.errorTexts[569] = "controller is being reset";
  run = runHandler(spadm_cmd_localauthenable, {"localauthenable"});
  EXPECT_EQ(run.result, 569);
  EXPECT_EQ(run.out, "zepctl localauthenable: ERROR - controller is being reset\n");
}

TEST(Localauthenable, ShowsStoredSetting) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  // "TRUE", "true" and "1" count as set; everything else here shows FALSE. The match covers the
  // whole value and knows just these spellings, so "TRUEX" and "True" are both FALSE.
  const Case cases[] = {{"TRUE", "TRUE"},   {"true", "TRUE"},  {"1", "TRUE"}, {"yes", "FALSE"},
                        {"FALSE", "FALSE"}, {"True", "FALSE"}, {"", "FALSE"}, {"TRUEX", "FALSE"}};
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    FakeLibrary lib;
    lib.commands[kRevision] = {"FIRMWARE_REVISION=3.10"};
    lib.objects[{18, 13, 0}] = {c.stored};
    auto run = runHandler(spadm_cmd_localauthenable, {"localauthenable"});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, "localauthenable setting is " + c.shown + "\n") << c.stored;
  }
}

TEST(Localauthenable, StoresTheChosenWord) {
  const std::string usage = "zepctl localauthenable: ERROR: Usage: zepctl  localauthenable [<TRUE | FALSE>]\n";
  struct Case {
    std::vector<std::string> words;
    int result;
    std::string stored;  // empty: nothing written
    std::string out;
  };
  // Lower case is accepted but stored in capitals: "true" writes TRUE. Mixed case, a number or an
  // extra word gives the usage message.
  const Case cases[] = {
      {{"localauthenable", "true"}, 0, "TRUE", ""},   {{"localauthenable", "FALSE"}, 0, "FALSE", ""},
      {{"localauthenable", "false"}, 0, "FALSE", ""}, {{"localauthenable", "-1"}, 255, "", usage},
      {{"localauthenable", "True"}, 255, "", usage},  {{"localauthenable", "TRUE", "x"}, 255, "", usage},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words.back());
    FakeLibrary lib;
    lib.commands[kRevision] = {"FIRMWARE_REVISION=3.10"};
    auto run = runHandler(spadm_cmd_localauthenable, c.words);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.out, c.out);
    if (c.stored.empty()) {
      // The single entry shows that the revision is asked for even when the words are wrong;
      // arguments are checked after the firmware.
      EXPECT_EQ(lib.log.size(), 1u);
    } else {
      // The write comes last, after the revision query, and prints nothing on success.
      EXPECT_EQ(lib.log.back(), "set 18/13/0=" + c.stored);
    }
  }
}

TEST(Localauthenable, FirmwareRefusesTheObject) {
  FakeLibrary lib;
  lib.commands[kRevision] = {"FIRMWARE_REVISION=3.10"};
  // The second value is the firmware's status for the object. Unlike a failing command's code it
  // is not passed on: reading and writing both return 255, each with its own message.
  lib.objects[{18, 13, 0}] = {"TRUE", 4};
  auto run = runHandler(spadm_cmd_localauthenable, {"localauthenable"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl localauthenable: FIRMWARE: Failure reading localauthenable internal setting.\n");
  run = runHandler(spadm_cmd_localauthenable, {"localauthenable", "FALSE"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl localauthenable: FIRMWARE: Failure writing localauthenable setting.\n");
  // With a transport code in third place the result is that code instead of 255.
  lib.objects[{18, 13, 0}] = {"TRUE", 0, 520};
  EXPECT_EQ(runHandler(spadm_cmd_localauthenable, {"localauthenable"}).result, 520);
}

TEST(Clearasrscreen, ClientIdentifierStaysWithin19Characters) {
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  // "zepctl_LINUX" takes 12 characters, leaving 7 for the additions, each led by an underscore.
  // "abcdefghij" is cut to "abcdef", 12 + 1 + 6 = 19. After "abcd" there are 2 left, just enough
  // for "_x"; after "abcde" there is 1, and the second -i is dropped whole instead of leaving a
  // lone underscore.
  const Case cases[] = {
      {{"clearasrscreen"}, "clearasr  -i zepctl_LINUX"},
      {{"clearasrscreen", "-i", "ab"}, "clearasr  -i zepctl_LINUX_ab"},
      {{"clearasrscreen", "-i", "abcdefghij"}, "clearasr  -i zepctl_LINUX_abcdef"},
      {{"clearasrscreen", "-i", "abcd", "-i", "x"}, "clearasr  -i zepctl_LINUX_abcd_x"},
      {{"clearasrscreen", "-i", "abcde", "-i", "x"}, "clearasr  -i zepctl_LINUX_abcde"},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    FakeLibrary lib;
    lib.commands[c.line] = {"ASR screen cleared\n"};
    auto run = runHandler(spadm_cmd_clearasrscreen, c.words);
    EXPECT_EQ(sent(lib), std::vector<std::string>{c.line});
    EXPECT_EQ(run.result, 0) << c.line;
  }
}

TEST(Getsensors, ArgumentsPassThroughAndOverlongLinesAreRefused) {
  FakeLibrary lib;
  lib.commands["getk3sensors "] = {"Sensor readings\n"};
  lib.commands["getk3sensors -A -s 3 "] = {"3,CPU,41\n"};
  EXPECT_EQ(runHandler(spadm_cmd_getsensors, {"getsensors"}).out, "Sensor readings\n");
  EXPECT_EQ(runHandler(spadm_cmd_getsensors, {"getsensors", "-A", "-s", "3"}).out, "3,CPU,41\n");

  // 13 characters of command word and blank leave 242 for the arguments.
  std::string fits(241, 'a');
  // 13 + 241 and the blank after the argument make exactly 255, the longest line accepted.
  lib.commands["getk3sensors " + fits + " "] = {"ok\n"};
  EXPECT_EQ(runHandler(spadm_cmd_getsensors, {"getsensors", fits}).result, 0);
  // 242 is the first length too long, since its trailing blank would be character 256; 300 exceeds
  // the limit by the word alone.
  for (const std::string &word : {std::string(242, 'a'), std::string(300, 'a')}) {
    // Cleared so that the emptiness check speaks for this run: an overlong line is refused before
    // anything is sent.
    lib.log.clear();
    auto run = runHandler(spadm_cmd_getsensors, {"getsensors", word});
    EXPECT_EQ(run.result, 255);
    EXPECT_EQ(run.out,
              "zepctl getsensors: ERROR: the sensor options do not fit a command line of 255 "
              "characters.\n");
    EXPECT_TRUE(lib.log.empty());
  }
}

TEST(Serveraction, FirmwareAndPlatformChecks) {
  struct Case {
    int card;
    std::string revision;
    std::vector<std::string> words;
    int result;
    std::string out;
  };
  // Old firmware produces two lines, the first without the command's prefix and the second with
  // it.
  const std::string old =
      "ERROR: This command is only supported on ZEP firmware version 2.0 or later.\n"
      "zepctl serveraction: ERROR: This command requires firmware version >= 2.0\n";
  const std::string grace = "ERROR: 'gracepowerdown' is not valid on the target ZEP configuration.\n";
  // Revision 1.45 stops powerup on a Korva 3 but not on CARD_PELO_MC. gracepowerdown is refused on
  // a Korva 4 even when it follows -d 5, so it is found behind other words, while CARD_PELO
  // accepts it.
  const Case cases[] = {
      {CARD_KORVA3, "FIRMWARE_REVISION=3.20", {"serveraction"}, 0, "sent: serveraction \n"},
      {CARD_KORVA3, "FIRMWARE_REVISION=1.45", {"serveraction", "powerup"}, 255, old},
      {CARD_PELO_MC, "FIRMWARE_REVISION=1.45", {"serveraction", "powerup"}, 0, "sent: serveraction powerup \n"},
      {CARD_KORVA4, "FIRMWARE_REVISION=1.45", {"serveraction", "-d", "5", "gracepowerdown"}, 255, grace},
      {CARD_PELO,
       "FIRMWARE_REVISION=3.20",
       {"serveraction", "gracepowerdown"},
       0,
       "sent: serveraction gracepowerdown \n"},
  };
  for (const Case &c : cases) {
    FakeLibrary lib;
    // Set after the library is built, because its constructor selects the Korva 3.
    card_type = c.card;
    lib.commands[kRevision] = {c.revision};
    std::string line;
    for (const auto &w : c.words) line += w + " ";
    // The reply is scripted for the refused rows too, so their error text must come from the
    // handler's own checks. The line is the typed words, command name included, each followed by a
    // blank.
    lib.commands[line] = {"sent: " + line + "\n"};
    auto run = runHandler(spadm_cmd_serveraction, c.words);
    EXPECT_EQ(run.result, c.result) << line;
    EXPECT_EQ(run.out, c.out) << line;
  }
}

TEST(Switches, RetiredSwitchesAnswerAsAlways) {
  FakeLibrary lib;
  auto run = runHandler(spadm_cmd_en_dis_rem, {"allowEnDisRem", "TRUE"});
  EXPECT_EQ(run.result, 255);
  // This message ends without a newline, and the comparison is exact.
  EXPECT_EQ(run.out, "zepctl allowEnDisRem: ERROR: allowEnDisRem is NOT supported on this OS.");
  // sync_vnc takes any word, prints nothing and reports success, so callers that still use it keep
  // working.
  run = runHandler(spadm_cmd_sync_vnc, {"sync_vnc", "anything"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "");
  // Covers both runs: neither command reaches the library, not even for the firmware revision.
  EXPECT_TRUE(lib.log.empty());
}

}  // namespace
