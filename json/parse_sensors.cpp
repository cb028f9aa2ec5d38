// SPDX-License-Identifier: Apache-2.0
// getsensors: the table ("1  ZEP Board Temp  38 C  OK", with an optional
// heading under -h) or the API form under -A ("1,ZEP Board Temp,38,C,OK",
// with the lower and upper thresholds added under -E).
#include <string>
#include <vector>

#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

Json number(std::string_view text) {
  if (auto d = decimal(trim(text))) return *d;
  return nullptr;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

Json sensor(std::int64_t number, std::string_view name, std::string_view reading, std::string_view unit,
            std::string_view status) {
  return {{"number", number},          {"name", std::string(trim(name))}, {"reading", zep::json::number(reading)},
          {"unit", std::string(unit)}, {"status", std::string(status)},   {"thresholds", nullptr}};
}

bool apiRow(std::string_view line, Json &row) {
  const auto f = fields(line);
  if (f.size() != 5 && f.size() != 7) return false;
  const auto n = integer(f[0]);
  if (!n || !decimal(f[2])) return false;
  row = sensor(*n, f[1], f[2], f[3], f[4]);
  if (f.size() == 7) {
    if (!decimal(f[5]) || !decimal(f[6])) return false;
    row["thresholds"] = {{"lower", number(f[5])}, {"upper", number(f[6])}};
  }
  return true;
}

// The number first, then the name (which may hold blanks), the reading, its
// unit and the status as the last three words.
bool tableRow(std::string_view line, Json &row) {
  const auto w = words(line);
  if (w.size() < 5) return false;
  const std::size_t n = w.size();
  const auto number = integer(w[0]);
  if (!number || !decimal(w[n - 3])) return false;
  const char *from = w[1].data();
  const char *to = w[n - 4].data() + w[n - 4].size();
  row = sensor(*number, std::string_view(from, static_cast<std::size_t>(to - from)), w[n - 3], w[n - 2], w[n - 1]);
  return true;
}

}  // namespace

Json parseSensors(ParseInput &input) {
  Json out = {{"sensors", Json::array()}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const std::string_view line = input.lines.text(i);
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    const auto w = words(line);
    if (w.size() == 4 && w[0] == "Sensor" && w[1] == "Name" && w[2] == "Reading" && w[3] == "Status") {
      input.lines.parsed(i);
      continue;
    }
    Json row;
    if (line.find(',') != std::string_view::npos ? apiRow(line, row) : tableRow(line, row)) {
      out["sensors"].push_back(std::move(row));
      input.lines.parsed(i);
    }
  }
  return out;
}

}  // namespace zep::json
