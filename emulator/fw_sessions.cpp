// SPDX-License-Identifier: Apache-2.0
// getssninfo: the card's active management sessions.
#include <cstdio>
#include <ctime>
#include <string>

#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_text.h"

namespace zep::emu {

namespace {

// Lists the sessions kept in one table, as a padded table with a summary or, under -A, as bare
// lines. The handler checks its options before it touches the database, then counts the rows and
// prints them in id order. FwText collects the output and is emptied into the reply at the end.
// The schema must exist before the seed or the command runs.
constexpr std::string_view kUsage = "getssninfo [-A] [-u <username>]";
constexpr int kSessionSlots = 16;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY, type TEXT NOT NULL, user TEXT NOT NULL, address TEXT NOT NULL, started INTEGER NOT NULL);
)sql";

// Formats in UTC, so the text does not depend on the host's time zone: 1704103212 gives
// "01/01/2024 10:00:12". That is 19 characters, well within the buffer.
std::string loginTime(std::int64_t when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &tm);
  return text;
}

// Pads but never cuts: a longer value keeps its full text and pushes the later columns right.
std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

FwReply getSsnInfo(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "Au:", error);
  if (!options) return usageError(error, kUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kUsage);
  const bool byUser = options->has('u');
  const std::string user = options->value('u');
  Database &db = context.db;
  // Counts all sessions, so the summary stays the same when -u narrows the list below it.
  const auto valid = db.queryInt("SELECT COUNT(*) FROM sessions").value_or(0);
  FwText text(options->has('A'));
  if (!text.bare()) {
    text.line("Session table summary status:");
    text.line(" " + std::to_string(valid) + " VALID");
    text.line(" " + std::to_string(kSessionSlots - valid) + " AVAILABLE");
    text.line("");
    text.line("Session table details:");
    text.line("Type      User            IP Address       Login Date/Time");
  }
  Statement s = db.prepare("SELECT type, user, address, started FROM sessions ORDER BY id");
  while (s.step()) {
    // The name must match exactly, case included. A user without sessions gives no rows and still
    // an ok reply.
    if (byUser && s.text(1) != user) continue;
    if (text.bare()) {
      text.line(s.text(0) + " " + s.text(1) + " " + s.text(2) + " " + loginTime(s.integer(3)));
    } else {
      // The widths 10, 16 and 17 are those of the heading's columns and must change together with
      // it.
      text.line(padded(s.text(0), 10) + padded(s.text(1), 16) + padded(s.text(2), 17) + loginTime(s.integer(3)));
    }
  }
  return fwOk(text.take());
}

void seedSessions(FwContext &context) {
  context.db.run("INSERT INTO sessions (type, user, address, started) VALUES (?, ?, ?, ?)", "Web", "root",
                 "192.168.0.20", 1704103212);
  context.db.run("INSERT INTO sessions (type, user, address, started) VALUES (?, ?, ?, ?)", "Telnet", "operator",
                 "192.168.0.31", 1704109321);
}

constexpr FwCommand kCommands[] = {
    {"getssninfo", getSsnInfo, kNeedLogin, kAllPlatforms, true, "display information about active sessions", kUsage},
};

}  // namespace

extern const FwModule fwSessionsModule = {"sessions", kSchema, seedSessions, kCommands};

}  // namespace zep::emu
