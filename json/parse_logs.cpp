// getsel, getzeplog and gettracelog -i: the listings' records (labelled
// columns, or "|"-separated under -A), the SEL's raw bytes (-E, -R), the
// summary lines of -v and -V, and the record counts of -i.
#include <string>
#include <vector>

#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// The text after `n` leading characters with its blanks skipped.
std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Up to `n` "|"-separated fields, the last one holding the rest.
std::vector<std::string_view> pipeFields(std::string_view line, std::size_t n) {
  std::vector<std::string_view> out;
  // Stops one field short of n so that the rest stays whole: with n = 3, "a|b|c|d" gives "a", "b"
  // and "c|d".
  while (out.size() + 1 < n) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) break;
    out.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  // Pushed even when empty, so "a|" gives two fields and an empty line gives one.
  out.push_back(line);
  return out;
}

bool hexBytes(std::string_view text, std::size_t count) {
  const auto w = words(text);
  if (w.size() != count) return false;
  // The listing prints its bytes without a prefix, so "0x" is put before each one for hexInteger.
  // The length test keeps out words such as "1" or "001".
  for (std::string_view b : w)
    if (b.size() != 2 || !hexInteger(std::string("0x") + std::string(b))) return false;
  return true;
}

// "Total SEL Records: 30", "Total Records: 31".
std::optional<std::int64_t> total(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view label = trim(line.substr(0, colon));
  if (label != "Total Records" && label != "Total SEL Records") return std::nullopt;
  return integer(trim(line.substr(colon + 1)));
}

// Built field by field: a listing holds a thousand of these.
Json record(Json number, std::string_view stamp, std::optional<std::string> severity, Json fields) {
  Json out = Json::object();
  // One slot for each of the four keys set below, so the object does not grow while it is filled.
  out.get_ref<Json::object_t &>().reserve(4);
  out["number"] = std::move(number);
  auto time = isoFromStamp(stamp);
  out["time"] = time ? Json(std::move(*time)) : Json(nullptr);
  out["severity"] = severity ? Json(std::move(*severity)) : Json(nullptr);
  out["fields"] = std::move(fields);
  return out;
}

Json textFields(const char *first, std::string_view a, std::string_view description) {
  Json out = Json::object();
  out.get_ref<Json::object_t &>().reserve(3);  // and "raw" under -E
  out[first] = std::string(a);
  out["description"] = std::string(description);
  return out;
}

// A leading number: its digits and what follows them (blanks skipped).
bool leadingNumber(std::string_view line, std::string_view &digits, std::string_view &rest) {
  line = skipBlanks(line);
  std::size_t n = 0;
  while (n < line.size() && line[n] != ' ' && line[n] != '\t') ++n;
  // Only an empty or blank line fails here. The word found may be anything; the callers check that
  // it is a number, decimal for the SEL and hexadecimal for the ZEP log.
  if (n == 0) return false;
  digits = line.substr(0, n);
  rest = skipBlanks(line.substr(n));
  return true;
}

// "     1  2026-12-25 17:57:28  Info      Event Log    text": the sensor
// may hold single blanks; two end it.
bool selLabelled(std::string_view line, Json &out) {
  std::string_view digits, rest;
  if (!leadingNumber(line, digits, rest)) return false;
  const auto number = integer(digits);
  if (!number || *number < 0) return false;
  // A stamp such as "2026-12-25 17:57:28" has 19 characters. The size test also keeps the
  // substr(19) below in range, which would throw on a shorter text.
  if (rest.size() < 19 || !isoFromStamp(rest.substr(0, 19))) return false;
  const std::string_view stamp = rest.substr(0, 19);
  rest = skipBlanks(rest.substr(19));
  const std::size_t sevEnd = rest.find(' ');
  const std::string_view severity = rest.substr(0, sevEnd);
  if (severity.empty()) return false;
  // Without the npos test, substr would throw when the line ends with the severity.
  rest = sevEnd == std::string_view::npos ? std::string_view() : skipBlanks(rest.substr(sevEnd));
  // For "Event Log    text" the gap is at 9: the sensor is "Event Log" and the description "text".
  // Without a gap the whole rest is the sensor and the description is empty.
  const std::size_t gap = rest.find("  ");
  const std::string_view sensor = rest.substr(0, gap);
  const std::string_view description =
      gap == std::string_view::npos ? std::string_view() : skipBlanks(rest.substr(gap));
  out = record(*number, stamp, lowerCase(severity), textFields("sensor", sensor, description));
  return true;
}

bool selPiped(std::string_view line, Json &out) {
  // Spares lines without a bar the splitting into a vector.
  if (line.find('|') == std::string_view::npos) return false;
  // A bar inside the description survives, as the fifth field holds all that is left.
  const auto f = pipeFields(line, 5);
  if (f.size() != 5) return false;
  const auto number = integer(f[0]);
  if (!number || *number < 0 || !isoFromStamp(f[1]) || f[2].empty()) return false;
  out = record(*number, f[1], lowerCase(f[2]), textFields("sensor", f[3], f[4]));
  return true;
}

// -R: "1 01 00 02 ..." with the record's 16 bytes only.
bool selRawOnly(std::string_view line, Json &out) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const auto number = integer(line.substr(0, blank));
  // Exactly 16 bytes are asked for, so a number followed by other text is not taken for a raw
  // record.
  if (!number || *number < 0 || !hexBytes(line.substr(blank + 1), 16)) return false;
  out = {{"number", *number},
         {"time", nullptr},
         {"severity", nullptr},
         {"fields", {{"raw", std::string(line.substr(blank + 1))}}}};
  return true;
}

// Works like selLabelled, but the number is hexadecimal, there is no severity, and the category is
// a single word that the first blank ends.
bool zepLabelled(std::string_view line, Json &out) {
  std::string_view digits, rest;
  if (!leadingNumber(line, digits, rest)) return false;
  const auto number = hexInteger(digits);
  if (!number) return false;
  if (rest.size() < 19 || !isoFromStamp(rest.substr(0, 19))) return false;
  const std::string_view stamp = rest.substr(0, 19);
  rest = skipBlanks(rest.substr(19));
  const std::size_t end = rest.find(' ');
  const std::string_view category = rest.substr(0, end);
  if (category.empty()) return false;
  const std::string_view description =
      end == std::string_view::npos ? std::string_view() : skipBlanks(rest.substr(end));
  out = record(*number, stamp, std::nullopt, textFields("category", category, description));
  return true;
}

// Four fields instead of the SEL's five, as there is no severity column; the record's severity is
// null.
bool zepPiped(std::string_view line, Json &out) {
  if (line.find('|') == std::string_view::npos) return false;
  const auto f = pipeFields(line, 4);
  if (f.size() != 4) return false;
  const auto number = hexInteger(f[0]);
  if (!number || !isoFromStamp(f[1])) return false;
  out = record(*number, f[1], std::nullopt, textFields("category", f[2], f[3]));
  return true;
}

using RecordReader = bool (*)(std::string_view, Json &);

struct LogShape {
  // Compared with the trimmed line, so it must have no blanks at either end.
  std::string_view header;
  // Tried in this order, and the first to accept a line wins. A reader writes its output only when
  // it accepts.
  std::vector<RecordReader> readers;
};

// The lines every listing may print around its records.
bool bookkeeping(std::string_view line, Json &out) {
  // A cheap look at the first and last character, which spares most record lines the split into
  // words. Each form below starts with "N" or "n" or ends with a full stop, so a new form must
  // pass this test as well.
  if (line.empty() || (line.front() != 'N' && line.front() != 'n' && line.back() != '.')) return false;
  const auto w = words(line);
  // "12 records returned." sets returned to 12.
  if (w.size() == 3 && w[1] == "records" && w[2] == "returned.") {
    if (auto n = integer(w[0])) {
      out["returned"] = *n;
      return true;
    }
  }
  if (startsWith(line, "NEXTRECORD=")) {
    // Read as hexadecimal: "NEXTRECORD=0x1F" sets next_record to 31.
    if (auto n = hexInteger(trim(line.substr(11)))) {
      out["next_record"] = *n;
      return true;
    }
  }
  // These lines are recognized, so that they count as parsed, but they add nothing to the
  // document.
  return startsWith(line, "nRecs=") || line == "No SEL records to display";
}

Json listing(ParseInput &input, const LogShape &shape, bool withRawLines) {
  Json out = {{"records", Json::array()}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const std::string_view line = input.lines.text(i);
    // The order matters: bookkeeping also writes into out, and it runs only for a line that is
    // neither blank nor the header.
    if (input.lines.blank(i) || trim(line) == shape.header || bookkeeping(line, out)) {
      input.lines.parsed(i);
      continue;
    }
    // -E: the record's 16 bytes under it.
    const std::string_view trimmed = trim(line);
    // A raw line needs a record above it to belong to. Without one it falls through to the
    // readers, since back() on an empty array is undefined.
    if (withRawLines && startsWith(trimmed, "Raw: ") && hexBytes(trimmed.substr(5), 16) &&
        !out["records"].empty()) {
      out["records"].back()["fields"]["raw"] = std::string(trimmed.substr(5));
      input.lines.parsed(i);
      continue;
    }
    // A line that no reader accepts is left unmarked and adds no record.
    for (RecordReader read : shape.readers) {
      Json rec;
      if (read(line, rec)) {
        out["records"].push_back(std::move(rec));
        input.lines.parsed(i);
        break;
      }
    }
  }
  return out;
}

Json count(ParseInput &input) {
  Json out = {{"count", nullptr}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    auto n = total(input.lines.text(i));
    // The first total wins; a later one is left unmarked. Without any total the count stays null.
    if (n && out["count"].is_null()) {
      out["count"] = *n;
      input.lines.parsed(i);
    }
  }
  return out;
}

}  // namespace

Json parseSel(ParseInput &input) {
  if (hasOption(input.args, 'i')) return count(input);
  // Static, so the header and the reader list are built on the first call only.
  static const LogShape shape{"Record  Date/Time            Severity  Sensor       Description",
                              {selPiped, selLabelled, selRawOnly}};
  // The flag lets "Raw: " lines attach to the record above, which the ZEP log's parser does not
  // ask for.
  return listing(input, shape, true);
}

Json parseZeplog(ParseInput &input) {
  if (hasOption(input.args, 'i')) return count(input);
  static const LogShape shape{"Record      Date/Time            Category   Description",
                              {zepPiped, zepLabelled}};
  return listing(input, shape, false);
}

Json parseTracelogCount(ParseInput &input) { return count(input); }

}  // namespace zep::json
