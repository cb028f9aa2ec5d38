// SPDX-License-Identifier: Apache-2.0
// A firmware command line: at most SPADM_CMD_LEN - 1 characters. A line that
// would be longer goes to the firmware as the overflow marker "!?", which it
// refuses as it refuses any unknown command, so that no cut line is ever run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zep/zepctlxt.h"

namespace zep::runtime {

class CommandLine {
 public:
  static constexpr std::string_view kOverflowMarker = "!?";
  static constexpr std::size_t kMaxLength = SPADM_CMD_LEN - 1;

  CommandLine() = default;
  explicit CommandLine(std::string_view start) { append(start); }
  // A line that has overflowed (the marker fits without an allocation).
  static CommandLine overflow() noexcept;

  // Once the line has overflowed it stays the marker.
  CommandLine &append(std::string_view piece);
  // A word and one blank after it, as every command line joins its words.
  CommandLine &appendWord(std::string_view word);
  CommandLine &appendWords(int count, char *const *words);
  // This line with `tail` after it; this line is left as it is.
  CommandLine with(std::string_view tail) const;

  bool overflowed() const { return overflowed_; }
  // The line, or the marker.
  const std::string &text() const { return text_; }
  const char *c_str() const { return text_.c_str(); }
  // Into a buffer of SPADM_CMD_LEN bytes, which the line always fits.
  void copyTo(char *line) const;

 private:
  std::string text_;
  bool overflowed_ = false;
};

}  // namespace zep::runtime
