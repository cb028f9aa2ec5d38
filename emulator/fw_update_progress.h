// SPDX-License-Identifier: Apache-2.0
// How a firmware update moves on: a plan of phases (loading, loaded,
// programming), each lasting a number of status queries or of seconds, and
// the state the update ends in. The plan lives in the card's state, so
// "d_fwupdate -s" from any client, in any later process, follows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/fw_module.h"
#include "emulator/sql.h"

namespace zep::emu::fwupd {

// Update states as "d_fwupdate -s" reports them.
enum State : int {
  kCompleted = 0,
  kIdle = 1,
  kLoading = 2,
  kLoaded = 3,
  kProgramming = 4,
  kImageRejected = 5,
  kTransferFailed = 6,
};

extern const char kSchema[];

// What each phase lasts. Kept as settings "fwupdate.<name>"; `clock` is
// "seconds" (the default: phases follow real time and the update ends on its
// own, watched or not) or "queries" (each status query is one step, so tests
// run at once).
struct Pace {
  bool realTime = true;
  int loadingQueries = 2, loadingSeconds = 4;
  int programmingQueries = 3, programmingSeconds = 30;
  // The TFTP load: wait this long for each packet, resend this many times.
  int tftpWaitMs = 1000, tftpResends = 3;
};

Pace readPace(Database &db);

struct Phase {
  int state;
  std::string text;
  int queries;
  int seconds;
};

struct Plan {
  std::vector<Phase> phases;
  int finalState = kIdle;
  std::string finalText;
  std::string installVersion;  // set when the end installs new firmware
  std::string note;            // for the card's log when the end is reached
  bool resetDefaults = false;  // -D: the configuration goes back to its defaults with the new firmware
};

// Replaces whatever update was there.
void startPlan(Database &db, const Plan &plan, bool realTime, std::int64_t now);

// Whether an update is still running (its end not reached yet).
[[nodiscard]] bool running(Database &db, std::int64_t now);

// One status query: "<state> <text>\n" as it stands now. Reaching the end
// installs the new firmware and starts the card's reset.
std::string statusQuery(FwContext &context, std::int64_t now);

// The card moving on by itself: an update that follows real time and whose
// phases are all over by `now` ends as a status query would end it, with
// the reset starting when programming ended. Asked before each operation.
void advance(Database &db, std::int64_t now);

// SQL condition (for a WHERE clause) that holds while advance() has an
// update to watch.
extern const char kWatchedSql[];

}  // namespace zep::emu::fwupd
