// SPDX-License-Identifier: Apache-2.0
#include "emulator/fw_update_progress.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "emulator/card_state.h"
#include "emulator/event_log.h"
#include "emulator/fw_resets.h"
#include "emulator/fw_values.h"
#include "emulator/interpreter.h"
#include "emulator/platform.h"

namespace zep::emu::fwupd {

// Follows one firmware update from its start to the reset that ends it, with no timer or thread of
// its own. startPlan stores the plan as one row of fw_update and an ordered list of phases. Where
// the run stands is worked out afresh on each call by locate, from the number of status queries or
// the seconds gone by. statusQuery and advance call finish when the last phase is over, and the
// ended flag keeps that from happening twice. The id check allows a single row, so the updates and
// queries need no WHERE clause.
const char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS fw_update (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  real_time INTEGER NOT NULL DEFAULT 0,
  started INTEGER NOT NULL DEFAULT 0,
  queries INTEGER NOT NULL DEFAULT 0,
  final_state INTEGER NOT NULL DEFAULT 1,
  final_text TEXT NOT NULL DEFAULT 'No firmware update in progress',
  install_version TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  ended INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS fw_update_phases (
  seq INTEGER PRIMARY KEY, state INTEGER NOT NULL, text TEXT NOT NULL,
  queries INTEGER NOT NULL, seconds INTEGER NOT NULL);
INSERT OR IGNORE INTO fw_update (id) VALUES (1);
)sql";

// Holds only for a run on the real clock that has not been ended. Runs paced by queries are left
// out, since time alone does not move them.
const char kWatchedSql[] = "EXISTS (SELECT 1 FROM fw_update WHERE ended = 0 AND real_time = 1)";

namespace {

// Kept as a setting, not in fw_update: startPlan writes it for each run and finish reads it.
constexpr std::string_view kResetDefaultsKey = "fwupdate.reset_defaults";

struct PaceSetting {
  const char *key;
  int Pace::*field;
};

// Ties each setting to the Pace member it fills, so readPace handles a further number with one
// more row here.
constexpr PaceSetting kPaceSettings[] = {
    {"fwupdate.loading_queries", &Pace::loadingQueries},
    {"fwupdate.loading_seconds", &Pace::loadingSeconds},
    {"fwupdate.programming_queries", &Pace::programmingQueries},
    {"fwupdate.programming_seconds", &Pace::programmingSeconds},
    {"fwupdate.tftp_wait_ms", &Pace::tftpWaitMs},
    {"fwupdate.tftp_resends", &Pace::tftpResends},
};

// The state is written in hexadecimal without a prefix, so state 10 comes out as "a ". Eight
// digits, the space and the closing null fit the buffer.
std::string line(int state, const std::string &text) {
  char head[16];
  std::snprintf(head, sizeof head, "%x ", static_cast<unsigned>(state));
  return head + text + "\n";
}

// A default Where means the run is past its phases; locate and statusQuery both rely on that.
struct Where {
  bool atEnd = true;
  Phase phase{};
};

// The phase a run stands in after `queries` status queries or `elapsed`
// seconds.
Where locate(Database &db, bool realTime, std::int64_t queries, std::int64_t elapsed) {
  Statement s = db.prepare("SELECT state, text, queries, seconds FROM fw_update_phases ORDER BY seq");
  std::int64_t reach = 0;
  while (s.step()) {
    Phase phase{static_cast<int>(s.integer(0)), s.text(1), static_cast<int>(s.integer(2)),
                static_cast<int>(s.integer(3))};
    // reach is the count at which this phase ends, summed over the phases so far. With phases of 3
    // and 2 queries, counts 0 to 2 fall in the first, 3 and 4 in the second, and 5 is the end. A
    // phase of length 0 is never shown, and a plan without phases is at its end at once.
    reach += realTime ? phase.seconds : phase.queries;
    if ((realTime ? elapsed : queries) < reach) return {false, phase};
  }
  return {};
}

// The new firmware is in place: the card takes its version and resets to
// start it, so for a short while it answers nothing (the reset window of the
// card's resets).
void finish(FwContext &context, std::int64_t now) {
  Database &db = context.db;
  const std::string version = db.queryText("SELECT install_version FROM fw_update").value_or("");
  const std::string note = db.queryText("SELECT note FROM fw_update").value_or("");
  if (!note.empty()) recordZepLog(db, now, ZepLogCategory::FirmwareUpdate, note);
  // Comes before the early return, so runs that install nothing, such as a rejected image or a
  // plain load, are ended too.
  db.run("UPDATE fw_update SET ended = 1");
  if (version.empty()) return;
  setProperty(db, "FIRMWARE_REVISION", version);
  recordTrace(db, now, "fwupdate: firmware " + version + " installed, resetting");
  if (setting(db, kResetDefaultsKey) == "1") interpret(context, "tolmcresetcfg");

  // Followed in real time, the reset began when programming ended, whenever
  // that was seen.
  std::int64_t resetAt = now;
  // Start time plus the length of all phases: a run started at 1000 with phases of 20 and 60
  // seconds resets at 1080, even if first looked at by 1500. On the query clock the reset counts
  // from now.
  if (db.queryInt("SELECT real_time FROM fw_update").value_or(0) != 0)
    resetAt = db.queryInt("SELECT started FROM fw_update").value_or(now) +
              db.queryInt("SELECT COALESCE(SUM(seconds), 0) FROM fw_update_phases").value_or(0);
  scheduleReset(db, resetAt, 0, "ZEP reset to start firmware " + version);
}

}  // namespace

Pace readPace(Database &db) {
  Pace pace;
  // Any value other than "queries" selects the real clock.
  pace.realTime = setting(db, "fwupdate.clock", "seconds") != "queries";
  // A number out of range is held at the nearest end.
  for (const PaceSetting &row : kPaceSettings) {
    // A setting that does not read as a whole number leaves the default of Pace in place. Clamping
    // in 64 bits comes before the cast, so 3000000000 becomes INT_MAX instead of wrapping.
    if (const auto value = wholeNumber(setting(db, row.key)))
      pace.*row.field = static_cast<int>(std::clamp<std::int64_t>(*value, 0, INT_MAX));
  }
  return pace;
}

// Replaces whatever run was stored without asking whether it is over; fwUpdate calls running first
// for that. The clock choice and phase lengths are copied into the tables, so later changes to the
// pace settings do not touch a run under way.
void startPlan(Database &db, const Plan &plan, bool realTime, std::int64_t now) {
  setSetting(db, kResetDefaultsKey, plan.resetDefaults ? "1" : "0");
  db.run("DELETE FROM fw_update_phases");
  int seq = 0;
  for (const Phase &phase : plan.phases)
    db.run("INSERT INTO fw_update_phases (seq, state, text, queries, seconds) VALUES (?, ?, ?, ?, ?)", ++seq,
           phase.state, phase.text, phase.queries, phase.seconds);
  db.run(
      "UPDATE fw_update SET real_time = ?, started = ?, queries = 0, final_state = ?, final_text = ?, "
      "install_version = ?, note = ?, ended = 0",
      realTime ? 1 : 0, now, plan.finalState, plan.finalText, plan.installVersion, plan.note);
}

// Only reads: asking here neither counts as a status query nor ends the run.
bool running(Database &db, std::int64_t now) {
  if (db.queryInt("SELECT ended FROM fw_update").value_or(1) != 0) return false;
  const bool realTime = db.queryInt("SELECT real_time FROM fw_update").value_or(0) != 0;
  const std::int64_t queries = db.queryInt("SELECT queries FROM fw_update").value_or(0);
  const std::int64_t started = db.queryInt("SELECT started FROM fw_update").value_or(now);
  return !locate(db, realTime, queries, now - started).atEnd;
}

std::string statusQuery(FwContext &context, std::int64_t now) {
  Database &db = context.db;
  const bool realTime = db.queryInt("SELECT real_time FROM fw_update").value_or(0) != 0;
  const std::int64_t started = db.queryInt("SELECT started FROM fw_update").value_or(now);
  const std::int64_t queries = db.queryInt("SELECT queries FROM fw_update").value_or(0);
  // The count was read before this step, so the first query after a start sees 0, and a phase of
  // one query is shown exactly once.
  db.run("UPDATE fw_update SET queries = queries + 1");
  // An update the card has ended already (on its own clock) stays ended.
  const bool ended = db.queryInt("SELECT ended FROM fw_update").value_or(1) != 0;
  const Where where = ended ? Where{} : locate(db, realTime, queries, now - started);
  if (!where.atEnd) return line(where.phase.state, where.phase.text);
  if (!ended) finish(context, now);
  // Later queries repeat this final line until startPlan stores another plan.
  return line(static_cast<int>(db.queryInt("SELECT final_state FROM fw_update").value_or(kIdle)),
              db.queryText("SELECT final_text FROM fw_update").value_or(""));
}

void advance(Database &db, std::int64_t now) {
  // The SELECT yields no row when the condition fails, which value_or turns into 0.
  if (db.queryInt("SELECT 1 WHERE " + std::string(kWatchedSql)).value_or(0) == 0) return;
  const std::int64_t started = db.queryInt("SELECT started FROM fw_update").value_or(now);
  // The check above admits real-time runs only, so the query count is not looked at and 0 will do.
  if (!locate(db, true, 0, now - started).atEnd) return;
  // finish needs a full context to run a command, but only the database is at hand here, so the
  // platform is looked up from the card's stored name, with the default platform as fallback.
  const auto name = cardMeta(db, "platform");
  const PlatformProfile *platform = name ? findPlatform(*name) : nullptr;
  FwContext context{db, platform != nullptr ? *platform : defaultPlatform(), now};
  finish(context, now);
}

}  // namespace zep::emu::fwupd
