// SPDX-License-Identifier: Apache-2.0
// getssninfo: the session table's summary counts and one row per session,
// login times in UTC as "MM/DD/YYYY HH:MM:SS".
#include <string>

#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// "01/31/2024" "10:00:12" -> "2024-01-31T10:00:12Z".
std::optional<std::string> loginTime(std::string_view date, std::string_view time) {
  // The length is tested first because the indexing and the substr calls below rely on ten
  // characters.
  if (date.size() != 10 || date[2] != '/' || date[5] != '/') return std::nullopt;
  std::string stamp = std::string(date.substr(6, 4)) + "-" + std::string(date.substr(0, 2)) + "-" +
                      std::string(date.substr(3, 2)) + " " + std::string(time);
  auto iso = isoFromStamp(stamp);
  if (!iso) return std::nullopt;
  return *iso + "Z";
}

// Reads the row from its right end: the last two words are the login time and the one before them
// the address. What lies between the type and the address is the user name, which may hold blanks.
bool sessionRow(std::string_view line, Json &row) {
  const auto w = words(line);
  if (w.size() < 4) return false;
  const std::size_t n = w.size();
  auto time = loginTime(w[n - 2], w[n - 1]);
  if (!time) return false;
  std::string user;
  // With six words, k takes 1 and 2, so both are joined as the user and w[3] is the address. With
  // four words the loop does not run.
  for (std::size_t k = 1; k + 3 < n; ++k) {
    if (!user.empty()) user += ' ';
    user += w[k];
  }
  // Without a user name the address is the second word.
  const bool hasUser = n >= 5;
  row = {{"type", std::string(w[0])},
         {"user", hasUser ? Json(user) : Json(nullptr)},
         {"ip_address", std::string(w[n - 3])},
         {"login_time", *time}};
  return true;
}

}  // namespace

Json parseSsninfo(ParseInput &input) {
  Json out = {{"valid", nullptr}, {"available", nullptr}, {"sessions", Json::array()}};
  static constexpr std::string_view kFixed[] = {"Session table summary status:", "Session table details:",
                                                "Type      User            IP Address       Login Date/Time"};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const std::string_view line = input.lines.text(i);
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    bool fixed = false;
    for (std::string_view f : kFixed) fixed = fixed || trim(line) == trim(f);
    if (fixed) {
      input.lines.parsed(i);
      continue;
    }
    const auto w = words(line);
    // "3 VALID" sets valid to 3.
    if (w.size() == 2 && (w[1] == "VALID" || w[1] == "AVAILABLE")) {
      if (auto n = integer(w[0])) {
        out[w[1] == "VALID" ? "valid" : "available"] = *n;
        input.lines.parsed(i);
      }
      // Skips the row reader even when the number was unreadable; such a line stays unmarked.
      continue;
    }
    Json row;
    if (sessionRow(line, row)) {
      out["sessions"].push_back(std::move(row));
      input.lines.parsed(i);
    }
  }
  return out;
}

}  // namespace zep::json
