// SPDX-License-Identifier: Apache-2.0
// getsel: the SEL's records, labelled ("     1  2026-12-25 17:57:28  Info
// Event Log    text", where the sensor may hold single blanks), "|"-separated
// under -A, the 16 raw bytes alone under -R or under each record with -E;
// -i gives the count.
#include "json/log_listing.h"
#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// "     1  2026-12-25 17:57:28  Info      Event Log    text": the sensor
// may hold single blanks; two end it.
bool selLabelled(std::string_view line, LogRecord &out) {
  std::string_view digits, rest;
  if (!leadingNumber(line, digits, rest)) return false;
  const auto number = integer(digits);
  if (!number || *number < 0) return false;
  if (rest.size() < 19 || !stampShape(rest.substr(0, 19))) return false;
  const std::string_view stamp = rest.substr(0, 19);
  rest = skipBlanks(rest.substr(19));
  const std::size_t sevEnd = rest.find(' ');
  const std::string_view severity = rest.substr(0, sevEnd);
  if (severity.empty()) return false;
  rest = sevEnd == std::string_view::npos ? std::string_view() : skipBlanks(rest.substr(sevEnd));
  const std::size_t gap = rest.find("  ");
  const std::string_view sensor = rest.substr(0, gap);
  const std::string_view description =
      gap == std::string_view::npos ? std::string_view() : skipBlanks(rest.substr(gap));
  out = {*number, stamp, severity, "sensor", sensor, description, {}};
  return true;
}

bool selPiped(std::string_view line, LogRecord &out) {
  // The first field is the number: a line whose leading digits are not
  // followed by "|" is not piped (without a look through the whole line).
  std::size_t k = !line.empty() && line.front() == '-' ? 1 : 0;
  while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
  if (k == line.size() || line[k] != '|') return false;
  const auto f = pipeFields(line, 5);
  if (f.size() != 5) return false;
  const auto number = integer(f[0]);
  if (!number || *number < 0 || !stampShape(f[1]) || f[2].empty()) return false;
  out = {*number, f[1], f[2], "sensor", f[3], f[4], {}};
  return true;
}

// -R: "1 01 00 02 ..." with the record's 16 bytes only.
bool selRawOnly(std::string_view line, LogRecord &out) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const auto number = integer(line.substr(0, blank));
  if (!number || *number < 0 || !hexBytes(line.substr(blank + 1), 16)) return false;
  out = {*number, {}, {}, nullptr, {}, {}, line.substr(blank + 1)};
  return true;
}

}  // namespace

Json parseSel(ParseInput &input) {
  if (hasOption(input.args, 'i')) return recordCount(input);
  static const LogShape shape{
      "Record  Date/Time            Severity  Sensor       Description", {selPiped, selLabelled, selRawOnly}, true};
  return listing(input, shape);
}

}  // namespace zep::json
