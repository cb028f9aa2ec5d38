// SPDX-License-Identifier: Apache-2.0
// The lines one invocation printed, and what the parser made of each: every
// line ends up parsed or in the warnings, none is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zep::json {

// The most lines a document keeps; the rest of a longer output is left out.
constexpr std::size_t kMaxLines = std::size_t{1} << 20;

class LineSet {
 public:
  // Splits `output` at "\n". A final line end does not start another line.
  // The lines are views of `output`, which must outlive the set.
  explicit LineSet(std::string_view output);
  // Whether the output had more than kMaxLines lines.
  [[nodiscard]] bool cut() const { return cut_; }

  std::size_t size() const { return marks_.size(); }
  // As printed, without the "\n".
  std::string_view raw(std::size_t i) const { return raw_[i]; }
  // What a parser reads: a trailing "\r" and the "[more]" prompt's marks
  // ("[more]" and "\r", or "\r" and seven blanks, before the next page)
  // taken off.
  std::string_view text(std::size_t i) const { return text_[i]; }

  void parsed(std::size_t i) { mark(i, Mark::Parsed); }
  void unrecognised(std::size_t i) { mark(i, Mark::Warned); }
  [[nodiscard]] bool seen(std::size_t i) const { return marks_[i] != Mark::None; }
  bool warned(std::size_t i) const { return marks_[i] == Mark::Warned; }
  // Blank lines are layout: they count as parsed.
  [[nodiscard]] bool blank(std::size_t i) const;

  // Every line not yet parsed goes to the warnings.
  void warnRest();
  std::vector<std::size_t> warnings() const;
  // The raw lines, copied.
  std::vector<std::string> rawCopy() const { return {raw_.begin(), raw_.end()}; }

 private:
  enum class Mark : unsigned char { None, Parsed, Warned };
  void mark(std::size_t i, Mark m) {
    if (marks_[i] == Mark::None) marks_[i] = m;
  }
  std::vector<std::string_view> raw_;
  std::vector<std::string_view> text_;  // each a part of its raw line
  std::vector<Mark> marks_;
  bool cut_ = false;
};

}  // namespace zep::json
