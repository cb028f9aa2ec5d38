// SPDX-License-Identifier: Apache-2.0
// The card's self test and its power supplies. "selftest" starts the test;
// "selftest_status" reports it running for a few queries (the setting
// "selftest.polls", as the card's slow checks would take), then finished,
// with its steps under -v; -c forgets the outcome. The power-on self-test
// error codes are the POST_ERRCODE and D_EXT_POST_ERRCODE properties.
#include <cstdlib>
#include <string>

#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_values.h"

namespace zep::emu {

namespace {

// States of the first reply line of "selftest_status".
constexpr int kNotRun = 0;
// The state is stored as a number in the settings, and the status replies spell the same number
// out as their first field. A changed value must be changed in those reply texts as well.
constexpr int kFinished = 1;
constexpr int kRunning = 2;

constexpr int kBusy = 7;

constexpr std::string_view kStateKey = "selftest.state";
// The countdown of the test now running; the next key holds the count that each new test starts
// from.
constexpr std::string_view kPollsLeftKey = "selftest.polls_left";
constexpr std::string_view kPollsKey = "selftest.polls";
constexpr std::string_view kDefaultPolls = "2";

constexpr const char *kSteps[] = {"Processor", "Memory", "Flash", "Network controller", "Serial port", "Battery"};
constexpr const char *kPostProperties[] = {"POST_ERRCODE", "D_EXT_POST_ERRCODE"};

constexpr std::string_view kSelftestUsage = "selftest";
constexpr std::string_view kStatusUsage = "selftest_status [-v] [-c]";
constexpr std::string_view kSetPsUsage = "setps <1|2> <on|off>";
constexpr std::string_view kGetPsUsage = "getps";
constexpr int kSupplies = 2;

// Settings are stored as text. A key that was never written reads as the fallback, so a missing
// state means "not run" and a missing countdown means no queries left.
int number(Database &db, std::string_view key, std::string_view fallback = "0") {
  return leadingNumber(setting(db, key, fallback));
}

// The codes are parsed as hexadecimal, with or without a 0x prefix. A missing property counts as
// 0, and so does text without leading hex digits, so neither reports an error.
bool postErrors(Database &db) {
  for (const char *name : kPostProperties) {
    if (std::strtoul(property(db, name).value_or("0").c_str(), nullptr, 16) != 0) return true;
  }
  return false;
}

FwReply selftest(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: selftest takes no arguments\n", kSelftestUsage);
  Database &db = context.db;
  // Refusing here keeps a second start from refilling the countdown of a running test. A finished
  // test may be started again without clearing it first.
  if (number(db, kStateKey) == kRunning) return fwError(kBusy, "ERROR: selftest already running\n");
  setSetting(db, kStateKey, std::to_string(kRunning));
  // The count is copied at the start, so a later change of "selftest.polls" affects the next test
  // and not this one.
  setSetting(db, kPollsLeftKey, setting(db, kPollsKey, kDefaultPolls));
  return fwOk("Selftest started\n");
}

std::string stepLines(bool finished) {
  std::string text;
  for (const char *step : kSteps) text += std::string(step) + ": " + (finished ? "done" : "pending") + "\n";
  return text;
}

// No timer drives the test: these queries are what moves it from running to finished. A test
// nobody asks about stays running, and selftest keeps refusing a new one.
FwReply selftestStatus(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "vc", error);
  if (!options || !options->positional.empty()) {
    return usageError(options ? "ERROR: unexpected argument\n" : error, kStatusUsage);
  }
  Database &db = context.db;
  // Clearing comes before the countdown and returns at once. It also drops a test that is still
  // running, and -v given with it has no effect.
  if (options->has('c')) {
    setSetting(db, kStateKey, std::to_string(kNotRun));
    return fwOk("Selftest status cleared\n");
  }
  int state = number(db, kStateKey);
  if (state == kRunning) {
    const int left = number(db, kPollsLeftKey);
    // With the default of 2, the first query lowers the count to 1 and the second to 0, both still
    // reporting "running"; the third finds 0 and reports the finished test.
    if (left > 0) {
      setSetting(db, kPollsLeftKey, std::to_string(left - 1));
    } else {
      state = kFinished;
      setSetting(db, kStateKey, std::to_string(state));
    }
  }
  std::string text;
  if (state == kNotRun) text = "0 0 Selftest has not been run\n";
  if (state == kRunning) text = "2 0 Selftest is running\n";
  // The error codes are read on each query and not saved with the outcome, so a changed property
  // changes the reply of a test that finished earlier.
  if (state == kFinished) {
    text = postErrors(db) ? "1 1 Selftest found hardware errors\n" : "1 0 Selftest completed\n";
  }
  // A test that has not been run has no steps to list. During a run every step shows as pending,
  // and all turn to done together.
  if (options->has('v') && state != kNotRun) text += stepLines(state == kFinished);
  return fwOk(text);
}

std::string supplyKey(int n) { return "selftest.ps" + std::to_string(n); }

FwReply setps(FwContext &context, FwArgs args) {
  if (args.size() != 2) return usageError("ERROR: a supply and a state are needed\n", kSetPsUsage);
  const int n = leadingNumber(args[0]);
  if (n < 1 || n > kSupplies || (args[1] != "on" && args[1] != "off")) {
    return usageError("ERROR: invalid power supply or state\n", kSetPsUsage);
  }
  setSetting(context.db, supplyKey(n), args[1]);
  return fwOk("Power supply " + args[0] + " set " + args[1] + "\n");
}

FwReply getps(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: getps takes no arguments\n", kGetPsUsage);
  std::string text;
  for (int n = 1; n <= kSupplies; ++n) {
    // The seed writes no supply state, so a supply shows as on until setps stores something else,
    // for example "off" under selftest.ps2.
    text += "Power supply " + std::to_string(n) + ": " + setting(context.db, supplyKey(n), "on") + "\n";
  }
  return fwOk(text);
}

void seed(FwContext &context) {
  setSetting(context.db, kStateKey, std::to_string(kNotRun));
  setSetting(context.db, kPollsKey, kDefaultPolls);
}

const FwCommand kCommands[] = {
    {"selftest", selftest, kNeedServer, kAllPlatforms, false, "start the ZEP self test", kSelftestUsage},
    // -c forgets the outcome.
    {"selftest_status", selftestStatus, FwNeed::withOption(priv::kLogin, "c", priv::kClearLogs), kAllPlatforms, false,
     "show the self test's outcome", kStatusUsage},
    {"setps", setps, kNeedServer, kAllPlatforms, false, "switch a power supply", kSetPsUsage},
    {"getps", getps, kNeedLogin, kAllPlatforms, false, "show the power supplies", kGetPsUsage},
};

}  // namespace

extern const FwModule fwSelftestModule{"selftest", "", seed, kCommands};

}  // namespace zep::emu
