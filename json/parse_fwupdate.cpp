// SPDX-License-Identifier: Apache-2.0
// fwupdate -s: the card's status reply, "<state in hexadecimal> <text>".
#include <array>
#include <charconv>
#include <string_view>

#include "json/parser.h"
#include "json/text.h"

namespace zep::json {

namespace {

// Turns the card's one-line status reply into a state number, a fixed word for it and the
// remaining text. The parser takes the first line that opens with a hexadecimal number and looks
// that number up in the table; until such a line comes, all three values stay null.
struct StateWord {
  int state;
  std::string_view word;
};
constexpr std::array<StateWord, 7> kStates = {{
    {0, "completed"},
    {1, "idle"},
    {2, "loading"},
    {3, "loaded"},
    {4, "programming"},
    {5, "image_rejected"},
    {6, "transfer_failed"},
}};

std::string_view stateWord(std::int64_t state) {
  for (const StateWord &s : kStates)
    if (s.state == state) return s.word;
  return "unknown";
}

}  // namespace

Json parseFwupdateStatus(ParseInput &input) {
  Json out = {{"state", nullptr}, {"state_word", nullptr}, {"text", nullptr}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    // Only the first status line counts; later lines with text are left unmarked.
    if (!out["state"].is_null()) continue;
    const std::string_view line = input.lines.text(i);
    const std::size_t blank = line.find(' ');
    const std::string_view head = line.substr(0, blank);
    std::int64_t state = 0;
    if (head.empty() || head.size() > 8) continue;
    auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), state, 16);
    // The whole word must be hexadecimal: from_chars would stop after the 3 of "3x" without an
    // error, so the end is compared too.
    if (error != std::errc() || end != head.data() + head.size()) continue;
    out["state"] = state;
    out["state_word"] = std::string(stateWord(state));
    out["text"] = blank == std::string_view::npos ? std::string() : std::string(trim(line.substr(blank + 1)));
    input.lines.parsed(i);
  }
  return out;
}

}  // namespace zep::json
