// SPDX-License-Identifier: Apache-2.0
// getzeptime: "Fri Dec 25 17:57:22 2026 (UTC+00:00)", the card's local time
// and its offset from UTC.
#include <cstdio>

#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// "(UTC+05:30)" -> "+05:30".
std::optional<std::string> offset(std::string_view text) {
  if (text.size() != 11 || !startsWith(text, "(UTC") || text.back() != ')') return std::nullopt;
  std::string_view o = text.substr(4, 6);
  // The fixed length of 11 makes o exactly six characters, so indexes 0 to 5 exist.
  if ((o[0] != '+' && o[0] != '-') || o[3] != ':' || !integer(o.substr(1, 2)) || !integer(o.substr(4, 2)))
    return std::nullopt;
  return std::string(o);
}

}  // namespace

Json parseZeptime(ParseInput &input) {
  // Both keys are present from the start, so output without a usable line still gives them as
  // null.
  Json out = {{"time", nullptr}, {"utc_offset", nullptr}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    const auto w = words(input.lines.text(i));
    // Once a time is set, later lines stay unmarked.
    if (w.size() != 6 || !out["time"].is_null()) continue;
    const int month = monthNumber(w[1]);
    const auto day = integer(w[2]);
    const auto year = integer(w[4]);
    const auto tz = offset(w[5]);
    // These ranges also bound the text built next: "2026-12-25" takes 10 characters of the 16.
    if (month == 0 || !day || *day < 1 || *day > 31 || !year || *year < 0 || *year > 9999 || !tz) continue;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", static_cast<int>(*year), month, static_cast<int>(*day));
    // Rebuilds "2026-12-25 17:57:22" so that isoFromStamp checks the shape of the time word;
    // appending the offset then gives "2026-12-25T17:57:22+00:00".
    const auto iso = isoFromStamp(std::string(date) + " " + std::string(w[3]));
    if (!iso) continue;
    out["time"] = *iso + *tz;
    out["utc_offset"] = *tz;
    input.lines.parsed(i);
  }
  return out;
}

}  // namespace zep::json
