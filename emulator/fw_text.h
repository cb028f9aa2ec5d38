// SPDX-License-Identifier: Apache-2.0
// How firmware replies are laid out: titled sections of "label = value"
// lines, or bare values one per line when the caller asked for no labels (-A).
#pragma once

#include <string>
#include <string_view>

namespace zep::emu {

class FwText {
 public:
  explicit FwText(bool bare = false) : bare_(bare) {}

  void section(std::string_view title) {
    if (bare_) return;
    if (!text_.empty()) text_ += '\n';
    text_ += title;
    text_ += ":\n";
  }
  void field(std::string_view label, std::string_view value) {
    if (!bare_) {
      text_ += label;
      if (label.size() < kLabelWidth) text_.append(kLabelWidth - label.size(), ' ');
      text_ += "= ";
    }
    text_ += value;
    text_ += '\n';
  }
  void line(std::string_view text) {
    text_ += text;
    text_ += '\n';
  }
  // A line shown only with labels (table headings).
  void label(std::string_view text) {
    if (!bare_) line(text);
  }
  [[nodiscard]] bool bare() const { return bare_; }
  std::string take() { return std::move(text_); }

 private:
  static constexpr size_t kLabelWidth = 24;
  bool bare_;
  std::string text_;
};

}  // namespace zep::emu
