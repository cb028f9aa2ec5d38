// SPDX-License-Identifier: Apache-2.0
#include "emulator/event_log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "emulator/config_model.h"
#include "emulator/fw_module.h"
#include "emulator/log_text.h"

namespace zep::emu {

// Keeps the card's logs in SQLite tables and turns their rows into the text that the log commands
// return. Recording a ZEP log or SEL entry cleans and cuts the text, inserts a row, deletes the
// rows that have left the ring and sends a copy to the trace. Those steps lean on each other
// through the last inserted row number and the end of the trace, so they belong in one transaction
// of the caller. The page functions read in record order and stop before kMaxReply, while the
// piece functions cut by character offset and append a marker for the next call.
const std::string_view kLogSchema = R"sql(
CREATE TABLE IF NOT EXISTS zep_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL,
  category TEXT NOT NULL, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sel (
  id INTEGER PRIMARY KEY, at INTEGER NOT NULL, severity INTEGER NOT NULL,
  sensor INTEGER NOT NULL, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS trace (
  start INTEGER PRIMARY KEY, len INTEGER NOT NULL, text BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS coredump (
  id INTEGER PRIMARY KEY CHECK (id = 1), at INTEGER NOT NULL, text BLOB NOT NULL);
)sql";

namespace {

// A record's text is short enough that its line fits the line buffers of
// zepLogLine (400 bytes) and selLine (512) whole, and so always a page.
static_assert(kMaxRecordText + 64 < 400);
// Trace text is kept in rows of at most this many characters, so the ring
// gives back its oldest characters a row at a time.
constexpr size_t kTraceRow = 4096;
// The trace and core dump pieces are bounded so the marker fits after them.
constexpr std::uint32_t kMaxPiece = 4000;

struct CategoryName {
  ZepLogCategory category;
  std::string_view name;
};
constexpr CategoryName kCategoryNames[] = {
    {ZepLogCategory::Login, "login"},
    {ZepLogCategory::LoginFailed, "loginfail"},
    {ZepLogCategory::Config, "config"},
    {ZepLogCategory::Reset, "reset"},
    {ZepLogCategory::FirmwareUpdate, "fwupdate"},
    {ZepLogCategory::LogClear, "logclear"},
    {ZepLogCategory::Firmware, "firmware"},
};

constexpr std::string_view kSeverityNames[] = {"Info", "Warning", "Critical"};

struct SensorName {
  int code;
  std::string_view name;
};
constexpr SensorName kSensorNames[] = {
    {0x01, "Temperature"}, {0x02, "Voltage"}, {0x03, "Current"},  {0x04, "Fan"},
    {0x10, "Event Log"},   {0x22, "Power"},   {0x23, "Watchdog"},
};

std::string_view categoryName(ZepLogCategory category) {
  for (const auto &row : kCategoryNames)
    if (row.category == category) return row.name;
  // Reached only for a value outside the table, which is then listed like
  // ZepLogCategory::Firmware.
  return "firmware";
}

std::string_view sensorName(std::int64_t code) {
  for (const auto &row : kSensorNames)
    if (row.code == code) return row.name;
  return "Unknown";
}

std::string_view severityName(std::int64_t severity) {
  // The value comes from a database row, so its range is tested before it is used as an index. The
  // bound 3 has to follow the size of kSeverityNames.
  return severity >= 0 && severity < 3 ? kSeverityNames[severity] : "Unknown";
}

// The time is rendered in UTC whatever the host's zone: 0 gives "1970-01-01 00:00:00". gmtime_r
// fills a local structure, so threads do not share a result buffer.
std::string stamp(std::int64_t at) {
  std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string clip(std::string_view text) { return loggedText(text, kMaxRecordText); }

// The first character the trace log still holds, as a count of all the
// characters ever traced, and the count after its last.
std::int64_t traceBase(Database &db) {
  // An empty trace has base 0 and end 0, which makes its length 0.
  return db.queryInt("SELECT start FROM trace ORDER BY start LIMIT 1").value_or(0);
}
std::int64_t traceEnd(Database &db) {
  // The next row is inserted at this count, which is what keeps the rows free of gaps and
  // overlaps.
  return db.queryInt("SELECT start + len FROM trace ORDER BY start DESC LIMIT 1").value_or(0);
}

// "NEXTRECORD=" then the cursor, a separator and a 28-character count field:
// the 55 characters the tool reads back from the end of the reply.
std::string zepLogTrailer(std::uint32_t next, std::uint32_t count) {
  // The number and its word are joined first so that they can be padded to 28 characters as one
  // field.
  char field[40];
  std::snprintf(field, sizeof field, "%u records", count);
  char text[96];
  std::snprintf(text, sizeof text, "NEXTRECORD=0x%08x  n=%-28s\r\n", next, field);
  return text;
}

// Must equal what zepLogTrailer writes, as zepLogPage keeps this much room free: 21 for the
// cursor, 2 blanks, 2 for "n=", 28 for the field and 2 for the line end.
constexpr size_t kZepTrailerWidth = 55;
constexpr std::string_view kZepHeader = "Record      Date/Time            Category   Description\r\n";
constexpr std::string_view kSelHeader = "Record  Date/Time            Severity  Sensor       Description\n";

// The 16 bytes of an SEL record in the common system event record layout.
std::array<unsigned char, 16> selBytes(std::int64_t id, std::int64_t at, std::int64_t severity, std::int64_t sensor) {
  // Numbers go in low byte first and are cut to their field: the id keeps 16 bits, so record 300
  // (0x012c) gives 2c 01, and the time keeps 32.
  auto u = static_cast<std::uint64_t>(at);
  return {static_cast<unsigned char>(id & 0xff),
          static_cast<unsigned char>((id >> 8) & 0xff),
          0x02,
          static_cast<unsigned char>(u & 0xff),
          static_cast<unsigned char>((u >> 8) & 0xff),
          static_cast<unsigned char>((u >> 16) & 0xff),
          static_cast<unsigned char>((u >> 24) & 0xff),
          0x20,
          0x00,
          0x04,
          static_cast<unsigned char>(sensor),
          0x01,
          0x6f,
          static_cast<unsigned char>(severity),
          0xff,
          0xff};
}

// "AA BB CC ...": a page of the SEL formats a thousand of these.
std::string hexBytes(const std::array<unsigned char, 16> &bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (unsigned char byte : bytes) {
    // The blank goes before each byte but the first, so 16 bytes give 47 characters with none
    // trailing.
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Reads the columns by position, so a query handed to it must select id, at, severity, sensor,
// text in that order. rawOnly wins over the other two flags.
std::string selLine(Statement &row, SelFormat format) {
  std::int64_t id = row.integer(0), at = row.integer(1), severity = row.integer(2), sensor = row.integer(3);
  std::string text = row.text(4);
  // A lambda, so that lines without raw bytes do not pay for formatting them.
  auto raw = [&] { return hexBytes(selBytes(id, at, severity, sensor)); };
  char line[512];
  if (format.rawOnly) {
    std::snprintf(line, sizeof line, "%lld %s\n", static_cast<long long>(id), raw().c_str());
    return line;
  }
  if (format.labels) {
    // The names are copied into strings because %s needs a terminating null, which a string_view
    // does not promise.
    std::snprintf(line, sizeof line, "%6lld  %s  %-8s  %-11s  %s\n", static_cast<long long>(id), stamp(at).c_str(),
                  std::string(severityName(severity)).c_str(), std::string(sensorName(sensor)).c_str(), text.c_str());
  } else {
    std::snprintf(line, sizeof line, "%lld|%s|%s|%s|%s\n", static_cast<long long>(id), stamp(at).c_str(),
                  std::string(severityName(severity)).c_str(), std::string(sensorName(sensor)).c_str(), text.c_str());
  }
  std::string out = line;
  if (format.rawAfter) out += "        Raw: " + raw() + "\n";
  return out;
}

// `length` bytes of the trace from `offset`; the trace is kept in rows that
// each start where the one before ends.
std::string traceText(Database &db, std::uint32_t offset, std::uint32_t length) {
  std::string out;
  // Offsets count from the oldest character held, rows from the first ever traced. With a base of
  // 8192, offset 5000 is character 13192, which is 904 characters into a row that starts at 12288.
  const std::int64_t from = traceBase(db) + static_cast<std::int64_t>(offset);
  // Rows may be shorter than kTraceRow, so the one holding the offset cannot be computed. It is
  // the last row that starts at or before it.
  Statement first = db.prepare("SELECT start, text FROM trace WHERE start <= ? ORDER BY start DESC LIMIT 1");
  first.bind(1, from);
  if (first.step()) {
    const std::int64_t start = first.integer(0);
    const std::string text = first.text(1);
    // An offset past the end of the trace lands here too. The test leaves the result empty, where
    // substr would throw for a position beyond the text.
    if (from - start < static_cast<std::int64_t>(text.size()))
      out = text.substr(static_cast<size_t>(from - start), length);
  }
  // Later rows fill what the first left open. The room is tested before each step, so no row is
  // read once the length is reached.
  Statement rest = db.prepare("SELECT text FROM trace WHERE start > ? ORDER BY start");
  rest.bind(1, from);
  while (out.size() < length && rest.step()) out += rest.text(0).substr(0, length - out.size());
  return out;
}

std::string withMarker(std::string text, std::uint32_t offset, std::int64_t total) {
  // The next offset follows from the text really returned, not from the length asked for. Of 10000
  // characters, 4000 from offset 0 give 0xfa0, and 2000 from offset 8000 reach the end and give
  // 0x0.
  std::int64_t end = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(text.size());
  char marker[32];
  std::snprintf(marker, sizeof marker, "NEXTRECORD=0x%x", end >= total ? 0u : static_cast<unsigned>(end));
  text += marker;
  return text;
}

std::string crashDump(Database &db, std::string_view reason, std::int64_t at) {
  std::string text = "ZEP firmware core dump\n";
  text += "Time: " + stamp(at) + " UTC\n";
  text += "Reason: " + clip(reason) + "\n\nRegisters:\n";
  char line[128];
  // Registers and stack are made-up numbers seeded from the crash time alone, so the same time
  // gives the same values. Unsigned arithmetic may wrap here without undefined behaviour.
  unsigned seed = static_cast<unsigned>(at) ^ 0x5a5a1234u;
  for (int r = 0; r < 16; ++r) {
    seed = seed * 1103515245u + 12345u;
    std::snprintf(line, sizeof line, "  r%-2d = 0x%08x%s", r, seed, r % 4 == 3 ? "\n" : "");
    text += line;
  }
  text += "\nCall stack:\n";
  for (int f = 0; f < 96; ++f) {
    seed = seed * 1103515245u + 12345u;
    // The masks keep the addresses between 0x80000000 and 0x80ffffff, and the stack pointer rises
    // by 0x40 a frame.
    std::snprintf(line, sizeof line, "  #%02d 0x%08x in task_%02d+0x%03x (sp=0x%08x)\n", f,
                  0x80000000u | (seed & 0x00ffffffu), f % 17, seed % 0x1000, 0x9ff00000u + f * 0x40);
    text += line;
  }
  text += "\nLast trace lines:\n";
  // The inner query picks the newest 32 rows and the outer one puts them back in order. These are
  // rows, not lines: text from appendTraceText may hold many lines in one row or split a line over
  // two.
  Statement tail =
      db.prepare("SELECT text FROM (SELECT start, text FROM trace ORDER BY start DESC LIMIT 32) ORDER BY start");
  while (tail.step()) text += tail.text(0);
  // The trace may stop inside a line, and the closing line must still stand on its own.
  if (!text.empty() && text.back() != '\n') text += "\n";
  text += "End of core dump\n";
  return text;
}

}  // namespace

void recordZepLog(Database &db, std::int64_t now, ZepLogCategory category, std::string_view text) {
  // Cut once, so that the log and its trace copy carry the same text.
  std::string clipped = clip(text);
  // The number this insert gives sets the lower edge of the ring: record 5000 removes those up to
  // 904 and leaves 4096.
  db.run("INSERT INTO zep_log (at, category, text) VALUES (?, ?, ?)", now, categoryName(category), clipped);
  // Numbers are given in order without gaps, so the ring is a range of them.
  db.run("DELETE FROM zep_log WHERE id <= ?", db.lastInsertId() - kZepLogRecords);
  // Comes after the ring is trimmed, because the trace inserts rows of its own and would change
  // the last inserted number.
  recordTrace(db, now, "zeplog: " + std::string(categoryName(category)) + ": " + clipped);
}

void recordConfigChange(Database &db, std::int64_t now, int group, int object, int index) {
  std::string what = "group " + std::to_string(group) + " object " + std::to_string(object);
  if (const config::Group *g = config::findGroup(group)) {
    // The object's number stays in the text when the group is known but the object is not listed
    // or has no name.
    what = std::string(g->name) + " object " + std::to_string(object);
    for (const config::Object &o : g->objects)
      if (o.id == object && !o.name.empty()) what = std::string(g->name) + " " + std::string(o.name);
  }
  if (index != 0) what += " index " + std::to_string(index);
  recordZepLog(db, now, ZepLogCategory::Config, "configuration changed: " + what);
}

void recordSel(Database &db, std::int64_t now, SelSeverity severity, SelSensor sensor, std::string_view text) {
  std::string clipped = clip(text);
  db.run("INSERT INTO sel (at, severity, sensor, text) VALUES (?, ?, ?, ?)", now, static_cast<int>(severity),
         static_cast<int>(sensor), clipped);
  // Record 1025 pushes out record 1. Up to 1024 the bound is zero or less and nothing goes.
  db.run("DELETE FROM sel WHERE id <= ?", db.lastInsertId() - kSelRecords);
  recordTrace(db, now, "sel: " + clipped);
}

// A row that straddles the ring's limit is dropped whole, so a full trace may hold up to a row
// less than kTraceBytes. Empty text adds no row.
void appendTraceText(Database &db, std::string_view text) {
  // Only the last kTraceBytes of a longer text could stay in the ring.
  constexpr auto kRing = static_cast<size_t>(kTraceBytes);
  if (text.size() > kRing) text.remove_prefix(text.size() - kRing);
  // Escapes make a text at most four times as long: nothing is cut here,
  // the ring drops the oldest rows below.
  const std::string clean = loggedText(text, 4 * kRing, LineEnds::kKeep);
  std::int64_t end = traceEnd(db);
  // Splits by position without regard to line ends: 10000 characters become rows of 4096, 4096 and
  // 1808.
  for (size_t at = 0; at < clean.size(); at += kTraceRow) {
    const std::string_view row = std::string_view(clean).substr(at, kTraceRow);
    Statement s = db.prepare("INSERT INTO trace (start, len, text) VALUES (?, ?, ?)");
    s.bind(1, end).bind(2, static_cast<std::int64_t>(row.size())).bindBlob(3, row);
    while (s.step()) {
    }
    // Counts the cleaned text, escapes included, as that is what the offsets of readers refer to.
    end += static_cast<std::int64_t>(row.size());
  }
  // Whole rows that begin before the last kTraceBytes characters go.
  db.run("DELETE FROM trace WHERE start < ?", end - kTraceBytes);
}

std::string traceStamp(std::int64_t now) { return stamp(now); }

// The stamp and line end come on top of kMaxTraceLine, which still leaves a line well below
// kTraceRow, so each call adds a single row.
void recordTrace(Database &db, std::int64_t now, std::string_view line) {
  appendTraceText(db, "[" + traceStamp(now) + "] " + loggedText(line, kMaxTraceLine) + "\n");
}

void recordCrash(Database &db, std::int64_t now, std::string_view reason) {
  const std::int64_t at = now;
  // Traced before the dump is built, so that the panic line is the last one in the dump's trace
  // tail.
  recordTrace(db, now, "panic: " + std::string(reason));
  std::string dump = crashDump(db, reason, at);
  // The table holds a single row with id 1, so a second crash overwrites the first instead of
  // failing on the key.
  Statement s = db.prepare(
      "INSERT INTO coredump (id, at, text) VALUES (1, ?, ?) "
      "ON CONFLICT(id) DO UPDATE SET at = excluded.at, text = excluded.text");
  s.bind(1, at).bindBlob(2, dump);
  while (s.step()) {
  }
  recordZepLog(db, now, ZepLogCategory::Firmware, "firmware exception, core dump saved: " + std::string(reason));
}

std::string zepLogLine(std::int64_t id, std::int64_t at, std::string_view category, std::string_view text,
                       bool labels) {
  char line[400];
  std::string when = stamp(at);
  std::string what(category), desc(text);
  if (labels) {
    // Record numbers are in hex, as in the NEXTRECORD trailer, so a listed number can serve as a
    // cursor: record 255 shows as 0x000000ff.
    std::snprintf(line, sizeof line, "0x%08llx  %s  %-9s  %s\r\n", static_cast<long long>(id), when.c_str(),
                  what.c_str(), desc.c_str());
  } else {
    std::snprintf(line, sizeof line, "0x%08llx|%s|%s|%s\r\n", static_cast<long long>(id), when.c_str(), what.c_str(),
                  desc.c_str());
  }
  return line;
}

// count(*) yields a row even for an empty table, so the result is used without a test.
std::int64_t zepLogCount(Database &db) { return *db.queryInt("SELECT count(*) FROM zep_log"); }

std::string zepLogPage(Database &db, std::uint32_t cursor, std::uint32_t count, bool labels) {
  std::string page = labels ? std::string(kZepHeader) : std::string();
  // Uses >= rather than =, so a cursor whose record has since left the ring goes on at the oldest
  // one held.
  Statement rows = db.prepare("SELECT id, at, category, text FROM zep_log WHERE id >= ? ORDER BY id");
  rows.bind(1, static_cast<std::int64_t>(cursor));
  std::uint32_t n = 0;
  // Stays 0 when the rows run out, which tells the reader to stop. Record numbers start at 1, so 0
  // cannot be mistaken for one.
  std::uint32_t next = 0;
  while (rows.step()) {
    std::string line = zepLogLine(rows.integer(0), rows.integer(1), rows.text(2), rows.text(3), labels);
    // The first record that does not go on this page is where the next starts.
    if ((count != 0 && n == count) || page.size() + line.size() + kZepTrailerWidth > kMaxReply) {
      // One row more than the page holds is read to learn this. With count 2 and records 10, 11
      // and 12, the page ends after 11 and points to 12; without record 12 it would say 0.
      next = static_cast<std::uint32_t>(rows.integer(0));
      break;
    }
    page += line;
    ++n;
  }
  return page + zepLogTrailer(next, n);
}

void clearZepLog(Database &db, std::int64_t now) {
  // Deletes first, or the entry about the clearing would go too. AUTOINCREMENT remembers the
  // highest number given, so that entry continues the old numbering.
  db.run("DELETE FROM zep_log");
  recordZepLog(db, now, ZepLogCategory::LogClear, "ZEP log cleared");
}

std::int64_t selCount(Database &db) { return *db.queryInt("SELECT count(*) FROM sel"); }

std::string selPage(Database &db, std::uint32_t skip, std::uint32_t count, SelFormat format) {
  std::string page = format.labels && !format.rawOnly ? std::string(kSelHeader) : std::string();
  // The records held are numbered without gaps (the ring drops the oldest,
  // a clear drops them all), so the skip is a range on the record number.
  Statement rows = db.prepare(
      "SELECT id, at, severity, sensor, text FROM sel "
      "WHERE id > (SELECT coalesce(min(id), 1) - 1 FROM sel) + ? ORDER BY id");
  // With records from 100 on held and a skip of 5, the bound is 99 + 5 and the page starts at 105.
  rows.bind(1, static_cast<std::int64_t>(skip));
  std::uint32_t n = 0;
  // Enough for the longest 32-bit count: ten digits and two line ends take 12.
  constexpr size_t kCountRoom = 16;  // "\n" and the count
  while ((count == 0 || n < count) && rows.step()) {
    std::string line = selLine(rows, format);
    // The record that does not fit is left for the next page, which the reader reaches by adding
    // the printed count to its skip.
    if (page.size() + line.size() + kCountRoom > kMaxReply) break;
    page += line;
    ++n;
  }
  return page + "\n" + std::to_string(n) + "\n";
}

void clearSel(Database &db, std::int64_t now) {
  // This table has no AUTOINCREMENT, so once it is empty the entry written next becomes record 1.
  db.run("DELETE FROM sel");
  recordSel(db, now, SelSeverity::Info, SelSensor::EventLog, "Log area reset/cleared");
}

std::int64_t traceLength(Database &db) { return traceEnd(db) - traceBase(db); }

std::string tracePiece(Database &db, std::uint32_t offset, std::uint32_t length) {
  // A longer request is shortened, not refused; the marker then tells the caller where to go on.
  std::uint32_t bounded = std::min(length, kMaxPiece);
  return withMarker(traceText(db, offset, bounded), offset, traceLength(db));
}

std::optional<std::string> coredumpText(Database &db) { return db.queryText("SELECT text FROM coredump WHERE id = 1"); }

std::string coredumpPiece(Database &db, std::uint32_t offset, std::uint32_t length) {
  std::string dump = coredumpText(db).value_or("");
  // The offset is tested first because substr throws beyond the end. With no dump saved the reply
  // is just the marker with 0.
  std::string part = offset < dump.size() ? dump.substr(offset, std::min(length, kMaxPiece)) : "";
  return withMarker(part, offset, static_cast<std::int64_t>(dump.size()));
}

bool deleteCoredump(Database &db) {
  db.run("DELETE FROM coredump");
  // True only when there was a dump to remove.
  return db.changes() > 0;
}

std::string zepLogDump(Database &db) {
  std::string out;
  Statement rows = db.prepare("SELECT id, at, category, text FROM zep_log ORDER BY id");
  while (rows.step()) out += zepLogLine(rows.integer(0), rows.integer(1), rows.text(2), rows.text(3), false);
  return out;
}

std::string selDump(Database &db) {
  std::string out;
  Statement rows = db.prepare("SELECT id, at, severity, sensor, text FROM sel ORDER BY id");
  while (rows.step()) out += selLine(rows, SelFormat{false, false, false});
  return out;
}

// Joining the rows as they are gives back the traced text, as no separator is stored between them.
// It may begin inside a line when older rows have been dropped.
std::string traceDump(Database &db) {
  std::string out;
  Statement rows = db.prepare("SELECT text FROM trace ORDER BY start");
  while (rows.step()) out += rows.text(0);
  return out;
}

}  // namespace zep::emu
