// SPDX-License-Identifier: Apache-2.0
// getzeplog: the ZEP log's records ("0x0000001f  2026-12-25 17:57:28  login
// text", "|"-separated under -A), which carry a category and no severity; -i
// gives the count.
#include "json/log_listing.h"
#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// Turns the lines of a log listing into LogRecords, or answers with the record count when the
// arguments hold -i. Two readers share the work, one for "|"-separated lines and one for
// blank-separated lines. Both demand a 0x number and a full date-time stamp, and assign the record
// only after their last check, so a refused line leaves it untouched.
bool zepLabelled(std::string_view line, LogRecord &out) {
  std::string_view digits, rest;
  if (!leadingNumber(line, digits, rest)) return false;
  const auto number = hexInteger(digits);
  if (!number) return false;
  // The stamp takes exactly 19 characters; the length test also keeps substr(19) below from
  // throwing.
  if (rest.size() < 19 || !stampShape(rest.substr(0, 19))) return false;
  const std::string_view stamp = rest.substr(0, 19);
  rest = skipBlanks(rest.substr(19));
  // Without a space after the category, find gives npos and the category takes all that remains.
  const std::size_t end = rest.find(' ');
  const std::string_view category = rest.substr(0, end);
  if (category.empty()) return false;
  const std::string_view description =
      end == std::string_view::npos ? std::string_view() : skipBlanks(rest.substr(end));
  out = {*number, stamp, {}, "category", category, description, {}};
  return true;
}

bool zepPiped(std::string_view line, LogRecord &out) {
  if (line.find('|') == std::string_view::npos) return false;
  const auto f = pipeFields(line, 4);
  if (f.size() != 4) return false;
  const auto number = hexInteger(f[0]);
  if (!number || !stampShape(f[1])) return false;
  out = {*number, f[1], {}, "category", f[2], f[3], {}};
  return true;
}

}  // namespace

Json parseZeplog(ParseInput &input) {
  if (hasOption(input.args, 'i')) return recordCount(input);
  static const LogShape shape{
      "Record      Date/Time            Category   Description", {zepPiped, zepLabelled}, false};
  return listing(input, shape);
}

}  // namespace zep::json
