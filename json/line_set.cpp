// SPDX-License-Identifier: Apache-2.0
#include "json/line_set.h"

namespace zep::json {

namespace {

constexpr std::string_view kMore = "[more]";

// The prompt prints "[more]" without a line end, then "\r" to go on or "\r"
// and seven blanks to stop; the next text follows on the same line.
std::string_view withoutPrompts(std::string_view line) {
  while (line.substr(0, kMore.size()) == kMore) {
    line.remove_prefix(kMore.size());
    if (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    if (line.substr(0, 7) == "       ") line.remove_prefix(7);
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

LineSet::LineSet(std::string_view output) {
  std::size_t start = 0;
  while (start < output.size()) {
    if (raw_.size() == kMaxLines) {
      cut_ = true;
      break;
    }
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    raw_.emplace_back(output.substr(start, end - start));
    start = end + 1;
  }
  text_.reserve(raw_.size());
  for (std::string_view line : raw_) text_.push_back(withoutPrompts(line));
  marks_.assign(raw_.size(), Mark::None);
}

bool LineSet::blank(std::size_t i) const { return text_[i].find_first_not_of(" \t\r") == std::string_view::npos; }

void LineSet::warnRest() {
  for (std::size_t i = 0; i < size(); ++i) {
    if (blank(i)) parsed(i);
    unrecognised(i);
  }
}

std::vector<std::size_t> LineSet::warnings() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < size(); ++i)
    if (marks_[i] == Mark::Warned) out.push_back(i);
  return out;
}

}  // namespace zep::json
