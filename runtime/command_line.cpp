// SPDX-License-Identifier: Apache-2.0
// The one place a firmware command line is joined and held to its length.
#include "runtime/command_line.h"

#include <cstring>

namespace zep::runtime {

// Grows a line piece by piece in text_. A piece that does not fit replaces the whole line with the
// marker and sets overflowed_, after which append() changes nothing.
CommandLine CommandLine::overflow() noexcept {
  CommandLine line;
  line.text_ = kOverflowMarker;
  line.overflowed_ = true;
  return line;
}

CommandLine &CommandLine::append(std::string_view piece) {
  if (overflowed_) return *this;
  // text_ never exceeds kMaxLength, so the subtraction cannot wrap; a piece that fills the line
  // exactly is accepted.
  if (piece.size() > kMaxLength - text_.size()) return *this = overflow();
  text_ += piece;
  return *this;
}

CommandLine &CommandLine::appendWord(std::string_view word) { return append(word).append(" "); }

CommandLine &CommandLine::appendWords(int count, char *const *words) {
  for (int i = 0; i < count; ++i) appendWord(words[i]);
  return *this;
}

CommandLine CommandLine::with(std::string_view tail) const {
  CommandLine whole = *this;
  whole.append(tail);
  return whole;
}

void CommandLine::copyTo(char *line) const { std::memcpy(line, text_.c_str(), text_.size() + 1); }

}  // namespace zep::runtime
