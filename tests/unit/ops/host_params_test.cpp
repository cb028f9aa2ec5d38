// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_library.h"
#include "zep/zepctlxt.h"

namespace {

using opstest::FakeLibrary;
using opstest::runHandler;

// Runs the setzep, setzeptime and getzeptime handlers in-process against a scripted library, then
// compares their return value, their printed text and the library's log. That log holds firmware
// command lines, marked by the prefix "cmd ", next to calls of host operations, and this helper
// keeps the latter in call order. setzep copies values from the host to the card through get and
// set operations, while the two time commands build a line for the firmware. Tests that need
// another card or a remote session change the globals after constructing the library, because its
// constructor sets up a local Korva 3.
std::vector<std::string> hostCalls(const FakeLibrary &lib) {
  std::vector<std::string> calls;
  for (const auto &r : lib.log) {
    if (r.rfind("cmd ", 0) != 0) calls.push_back(r);
  }
  return calls;
}

TEST(Setzep, NoOptionMovesAllFourInFixedOrder) {
  FakeLibrary lib;
  auto run = runHandler(spadm_cmd_setzep, {"setzep"});
  EXPECT_EQ(run.result, 0);
  // The report prints numbers as 32-bit hex: 1600000000 is 0x5F5E1000, the offset -60 wraps to
  // 0xFFFFFFC4, and 42 is 0x2A.
  EXPECT_EQ(run.out,
            "\nHost parameters written to ZEP:\n"
            "OS utc time=0x5F5E1000 offset=0xFFFFFFC4\n"
            "Host Name=web01\nOS Name=Linux 6.1\nOS Type=0x2A\n");
  // Each value is read and written before the next one is read, so a failure halfway leaves the
  // earlier values already on the card.
  EXPECT_EQ(hostCalls(lib),
            (std::vector<std::string>{"GetOsTime", "SetTimeOnKorva 3 1600000000 -60", "GetOsHostname",
                                      "SetHostnameOnKorva 3 web01", "GetOsName", "SetOsNameOnKorva 3 Linux 6.1",
                                      "GetOsType", "SetOsTypeOnKorva 3 42"}));
}

TEST(Setzep, Korva4LeavesTheClockAloneAndRefusesMinusT) {
  FakeLibrary lib;
  card_type = CARD_KORVA4;
  // With -d the values are read and shown but not written, so the log holds get operations alone;
  // on this card GetOsTime is missing from them as well.
  auto run = runHandler(spadm_cmd_setzep, {"setzep", "-d"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "\nReading Host parameters only:\nHost Name=web01\nOS Name=Linux 6.1\nOS Type=0x2A\n");
  EXPECT_EQ(hostCalls(lib), (std::vector<std::string>{"GetOsHostname", "GetOsName", "GetOsType"}));

  // Without this the calls of the first run would still be in the log and the emptiness check
  // below would fail.
  lib.log.clear();
  // -h is valid here, yet -t refuses the whole command before the host name is read: options are
  // checked in full before the first operation.
  run = runHandler(spadm_cmd_setzep, {"setzep", "-h", "-t"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl setzep: ERROR: -t is not a valid option for the target ZEP\n");
  EXPECT_TRUE(lib.log.empty());
}

TEST(Setzep, SelectedValuesComeInFixedOrder) {
  FakeLibrary lib;
  // The options come as -o then -h, but the host name is still reported first; the order typed has
  // no influence.
  auto run = runHandler(spadm_cmd_setzep, {"setzep", "-o", "-h"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "\nHost parameters written to ZEP:\nHost Name=web01\nOS Name=Linux 6.1\n");
  // Letters can be bundled: -Td picks the OS type and display-only mode in one word.
  run = runHandler(spadm_cmd_setzep, {"setzep", "-Td"});
  EXPECT_EQ(run.out, "\nReading Host parameters only:\nOS Type=0x2A\n");
}

TEST(Setzep, RemoteIsRefusedBeforeOptionsAreRead) {
  FakeLibrary lib;
  g_bRemote = 1;
  // -x is an illegal option, so getting the remote message instead shows which check comes first.
  auto run = runHandler(spadm_cmd_setzep, {"setzep", "-x"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl:ERROR: The setzep command is not available for remote ZEP administration.\n");
}

TEST(Setzep, BadOptionEndsWith255) {
  FakeLibrary lib;
  auto run = runHandler(spadm_cmd_setzep, {"setzep", "-x"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl setzep: ERROR: illegal option -- x\n");
  EXPECT_TRUE(lib.log.empty());
}

// Each missing or failing operation stops the handler at its value, with what
// was written before it left written and no report.
TEST(Setzep, MissingOrFailingOperationStopsAtOnce) {
  struct Case {
    std::string operation;
    bool missing;
    std::string message;
    size_t callsBefore;  // host calls made before the failing one
  };
  // The rows follow the order of the eight operations, so callsBefore climbs from 0 to 7, with one
  // row for a missing and one for a failing operation at each step.
  const Case cases[] = {
      {"GetOsTime", true, "GetOsTime function invalid for current OS", 0},
      {"GetOsTime", false, "getting time from OS RC=7", 0},
      {"SetTimeOnKorva", true, "SetTimeOnKorva function invalid for current OS", 1},
      {"SetTimeOnKorva", false, "setting time to ZEP RC=7", 1},
      {"GetOsHostname", true, "GetOsHostname function invalid for current OS", 2},
      {"GetOsHostname", false, "getting hostname from OS RC=7", 2},
      {"SetHostnameOnKorva", true, "SetHostnameOnKorva function invalid for current OS", 3},
      {"SetHostnameOnKorva", false, "setting hostname to ZEP RC=7", 3},
      {"GetOsName", true, "GetOsName function invalid for current OS", 4},
      {"GetOsName", false, "getting OS name from OS RC=7", 4},
      {"SetOsNameOnKorva", true, "SetOsNameOnKorva function invalid for current OS", 5},
      {"SetOsNameOnKorva", false, "setting OS name to ZEP RC=7", 5},
      {"GetOsType", true, "GetOsType function invalid for current OS", 6},
      {"GetOsType", false, "getting OS type from OS RC=7", 6},
      {"SetOsTypeOnKorva", true, "SetOsTypeOnKorva function invalid for current OS", 7},
      {"SetOsTypeOnKorva", false, "setting OS type to ZEP RC=7", 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    FakeLibrary lib;
    if (c.missing) {
      lib.remove(c.operation);
    } else {
      lib.host.failures[c.operation] = 7;
    }
    auto run = runHandler(spadm_cmd_setzep, {"setzep"});
    // The operation's own code 7 appears in the message text alone; the handler returns 255 in
    // both situations.
    EXPECT_EQ(run.result, 255);
    EXPECT_EQ(run.out, "zepctl setzep: ERROR: " + c.message + "\n");
    // A missing operation leaves no log entry, while a failing one is logged before it returns.
    // For SetHostnameOnKorva that gives 3 entries when missing and 4 when failing.
    EXPECT_EQ(hostCalls(lib).size(), c.callsBefore + (c.missing ? 0 : 1));
  }
}

TEST(Setzep, DisplayOnlyNeedsNoWritingOperations) {
  FakeLibrary lib;
  // A missing set operation is an error only once a value is to be written, so -d must still
  // succeed without these four.
  for (const char *op : {"SetTimeOnKorva", "SetHostnameOnKorva", "SetOsNameOnKorva", "SetOsTypeOnKorva"}) {
    lib.remove(op);
  }
  EXPECT_EQ(runHandler(spadm_cmd_setzep, {"setzep", "-d"}).result, 0);
}

TEST(Setzep, LongNamesAreReportedWhole) {
  FakeLibrary lib;
  lib.host.hostName = std::string(255, 'h');
  lib.host.osName = std::string(255, 'o');
  auto run = runHandler(spadm_cmd_setzep, {"setzep", "-d"});
  EXPECT_EQ(run.result, 0);
  // The newline in the searched text pins the end of the name; a name cut short or run together
  // with the next line would not match.
  EXPECT_NE(run.out.find("Host Name=" + lib.host.hostName + "\n"), std::string::npos);
  EXPECT_NE(run.out.find("OS Name=" + lib.host.osName + "\nOS Type=0x2A\n"), std::string::npos);
}

// One setzeptime run: the words typed, the platform type the card reports, and what must come out.
struct TimeCase {
  const char *name;
  std::vector<std::string> words;
  // Stored as object 1/2/0 before the run; "3" leads to the line with -R and "4" to the plain one.
  std::string pfType;
  std::string line;  // expected command line, empty: none sent
  int result;
  std::string out;
};

TEST(Setzeptime, CommandLinesByModeAndPlatformType) {
  const std::string header = "zepctl setzeptime: ";
  const std::string onlyOne = header + "ERROR: only one option allowed to set -s | -u | -d\n";
  // The flag's place depends on the mode. For host time -R comes right after the command word.
  // Given values are copied with a blank after each word and " -R" is appended, hence the two
  // blanks in "-o 120  -R" and the trailing blank in the plain form.
  const TimeCase cases[] = {
      {"host time, -R form", {"setzeptime", "-s"}, "3", "setgmt -R -u 1600000000 -o -60", 0, "ok\n"},
      {"host time, plain form", {"setzeptime", "-s"}, "4", "setgmt -u 1600000000 -o -60", 0, "ok\n"},
      {"given values, -R form",
       {"setzeptime", "-u", "1700000000", "-o", "120"},
       "3",
       "setgmt -u 1700000000 -o 120  -R",
       0,
       "ok\n"},
      {"given values, plain form",
       {"setzeptime", "-d", "20260102030405.000000+060"},
       "4",
       "setgmt -d 20260102030405.000000+060 ",
       0,
       "ok\n"},
      {"no option", {"setzeptime"}, "3", "", 255, onlyOne},
      {"both modes", {"setzeptime", "-s", "-u", "5"}, "3", "", 255, onlyOne},
      {"bad option", {"setzeptime", "-q"}, "3", "", 255, header + "ERROR: illegal option -- q\n"},
      {"missing value", {"setzeptime", "-u"}, "3", "", 255, header + "ERROR: option requires an argument -- u\n"},
  };
  for (const TimeCase &c : cases) {
    SCOPED_TRACE(c.name);
    FakeLibrary lib;
    lib.objects[{1, 2, 0}] = {c.pfType};
    // The reply is keyed by the exact line, blanks included, so "ok" in the output also confirms
    // the spelling of the command.
    if (!c.line.empty()) lib.commands[c.line] = {"ok\n"};
    auto run = runHandler(spadm_cmd_setzeptime, c.words);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.out, c.out);
    bool sent = false;
    // The log can hold entries other than commands, so the prefix is looked for instead of testing
    // the log for emptiness.
    for (const auto &r : lib.log) sent = sent || r.rfind("cmd ", 0) == 0;
    EXPECT_EQ(sent, !c.line.empty());
  }
}

TEST(Setzeptime, HostTimeNeedsTheLibraryClock) {
  FakeLibrary lib;
  lib.objects[{1, 2, 0}] = {"3"};
  lib.remove("GetOsTime");
  auto run = runHandler(spadm_cmd_setzeptime, {"setzeptime", "-s"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl setzeptime: ERROR: GetOsTime function invalid for current OS\n");

  // A second library is needed because GetOsTime has been removed from the first one.
  FakeLibrary failing;
  failing.objects[{1, 2, 0}] = {"3"};
  failing.host.failures["GetOsTime"] = 9;
  run = runHandler(spadm_cmd_setzeptime, {"setzeptime", "-s"});
  EXPECT_EQ(run.result, 255);
  EXPECT_EQ(run.out, "zepctl setzeptime: ERROR: getting time from OS RC=9\n");
}

TEST(Setzeptime, FirmwareRefusalIsPassedOn) {
  FakeLibrary lib;
  lib.objects[{1, 2, 0}] = {"3"};
  // The time value is not checked before sending; the firmware judges it, and its code 4 becomes
  // the handler's result.
  lib.commands["setgmt -u bogus  -R"] = {"ERROR: invalid time\n", 4};
  auto run = runHandler(spadm_cmd_setzeptime, {"setzeptime", "-u", "bogus"});
  EXPECT_EQ(run.result, 4);
  EXPECT_EQ(run.out, "zepctl setzeptime: Firmware: ERROR: invalid time\n");
}

TEST(Setzeptime, OverlongLineBecomesTheOverflowMarker) {
  FakeLibrary lib;
  lib.objects[{1, 2, 0}] = {"3"};
  // Fits without the flag, not with it.
  std::string value(255 - 7 - 3 - 1 - 1, 'v');
  lib.commands["!?"] = {"ERROR: command too long\n", 2};
  // "setgmt " and "-u " take 10 characters, the value 243 and its blank 1, which makes 254.
  // Appending " -R" would give 257, past 255, so "!?" is sent in place of a cut-off line.
  auto run = runHandler(spadm_cmd_setzeptime, {"setzeptime", "-u", value});
  EXPECT_EQ(lib.log.back(), "cmd !?");
  EXPECT_EQ(run.result, 2);
}

TEST(Getzeptime, ArgumentsGoToTheFirmwareAsTyped) {
  FakeLibrary lib;
  // The blank after the command word is sent even when no argument follows, so the key must
  // contain it.
  lib.commands["getgmt "] = {"Thu Jan  1 00:00:00 2026\n"};
  lib.commands["getgmt -u "] = {"1767225600\n"};
  auto run = runHandler(spadm_cmd_getzeptime, {"getzeptime"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "Thu Jan  1 00:00:00 2026\n");
  run = runHandler(spadm_cmd_getzeptime, {"getzeptime", "-u"});
  EXPECT_EQ(run.out, "1767225600\n");
  // 7 characters for "getgmt ", 248 for the argument and 1 for its blank make 256, one more than
  // fits.
  runHandler(spadm_cmd_getzeptime, {"getzeptime", std::string(248, 'x')});
  EXPECT_EQ(lib.log.back(), "cmd !?");
}

TEST(Getzeptime, TransportFailureIsReported) {
  FakeLibrary lib;
  // The third value is the transport's return code. It becomes the result unchanged, and the
  // message is the text registered for it.
  lib.commands["getgmt "] = {"", 0, 569};
  lib.errorTexts[569] = "controller is being reset";
  auto run = runHandler(spadm_cmd_getzeptime, {"getzeptime"});
  EXPECT_EQ(run.result, 569);
  EXPECT_EQ(run.out, "zepctl getzeptime: ERROR - controller is being reset\n");
}

}  // namespace
