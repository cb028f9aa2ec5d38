// SPDX-License-Identifier: Apache-2.0
// sslcertview: "Label            : value" lines of the installed certificate;
// the validity dates ("Dec 25 16:57:18 2026 GMT") also in ISO 8601.
#include <cstdio>

#include "json/keyed_object.h"
#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// Turns the certificate's lines into one object whose keys are the labels in snake case. Each line
// is split at its first " : "; a validity date is kept as printed and also goes through gmtTime,
// whose result is stored under the key with "_iso" added, or null when the date cannot be read.
std::optional<std::string> gmtTime(std::string_view text) {
  const auto w = words(text);
  if (w.size() != 5 || w[4] != "GMT") return std::nullopt;
  const int month = monthNumber(w[0]);
  const auto day = integer(w[1]);
  const auto year = integer(w[3]);
  // These ranges also keep the date at ten characters, which fits the buffer.
  if (month == 0 || !day || *day < 1 || *day > 31 || !year || *year < 0 || *year > 9999) return std::nullopt;
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", static_cast<int>(*year), month, static_cast<int>(*day));
  // "Dec 25 16:57:18 2026 GMT" becomes "2026-12-25 16:57:18" here.
  auto iso = isoFromStamp(std::string(date) + " " + std::string(w[2]));
  if (!iso) return std::nullopt;
  return *iso + "Z";
}

}  // namespace

Json parseSslcert(ParseInput &input) {
  KeyedObject out;
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const std::string_view line = input.lines.text(i);
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    // The blanks are part of the separator, so the colons of a time do not split a line.
    const std::size_t colon = line.find(" : ");
    if (colon == std::string_view::npos) continue;
    const std::string key = snakeCase(line.substr(0, colon));
    if (key.empty()) continue;
    const std::string_view value = trim(line.substr(colon + 3));
    out.set(key, std::string(value));
    if (key == "valid_from" || key == "valid_to") {
      auto iso = gmtTime(value);
      out.set(key + "_iso", iso ? Json(*iso) : Json(nullptr));
    }
    input.lines.parsed(i);
  }
  return out.take();
}

}  // namespace zep::json
