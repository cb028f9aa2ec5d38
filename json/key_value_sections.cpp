// SPDX-License-Identifier: Apache-2.0
#include "json/key_value_sections.h"

#include <array>
#include <string_view>

#include "json/keyed_object.h"
#include "json/text.h"

namespace zep::json {

namespace {

// Section titles as printed, and their keys in the document.
struct Section {
  std::string_view title;
  std::string_view key;
};
constexpr std::array<Section, 4> kSections = {{
    {"ZEP Information:", "zep"},
    {"System Information:", "system"},
    {"Watchdog Information:", "watchdog"},
    {"Network settings:", "network"},
}};

// "(none)" is how the card prints a value that is not set.
Json value(std::string_view key, std::string_view text) {
  if (text == "(none)") return nullptr;
  if (key == "power_status") return lowerCase(text);
  if (auto n = integer(text)) {
    // A leading zero is part of a name ("07"), not a number.
    if (text.size() == 1 || (text[0] != '0' && !startsWith(text, "-0"))) return *n;
  }
  constexpr std::string_view kSeconds = " seconds";
  if (text.size() > kSeconds.size() && text.substr(text.size() - kSeconds.size()) == kSeconds) {
    if (auto n = integer(text.substr(0, text.size() - kSeconds.size()))) return *n;
  }
  return std::string(text);
}

}  // namespace

void keyValueSections(ParseInput &input, Json &out) {
  std::string current;
  KeyedObject values;
  auto close = [&] {
    if (!current.empty()) out[current] = values.take();
  };
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const std::string_view line = input.lines.text(i);
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    const Section *title = nullptr;
    for (const Section &s : kSections)
      if (line == s.title) title = &s;
    if (title != nullptr) {
      close();
      current = std::string(title->key);
      // A section printed twice keeps what it had.
      if (out.contains(current))
        for (auto &[key, value] : out[current].items()) values.set(key, value);
      input.lines.parsed(i);
      continue;
    }
    const std::size_t eq = line.find(" = ");
    if (current.empty() || eq == std::string_view::npos) continue;
    const std::string key = snakeCase(line.substr(0, eq));
    if (key.empty()) continue;
    values.set(key, value(key, trim(line.substr(eq + 3))));
    input.lines.parsed(i);
  }
  close();
}

}  // namespace zep::json
