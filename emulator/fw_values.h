// SPDX-License-Identifier: Apache-2.0
// What the firmware modules read the same way: whole decimal numbers from
// option words and settings. (Time comes from the command's context.)
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zep::emu {

// `text` as a decimal number, all of it (no blanks, no sign but '-'), or
// nothing.
template <typename T = std::int64_t>
std::optional<T> wholeNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The number `text` starts with, as the firmware's C code read its words
// ("2x" is 2), but 0 for a text that starts with no number or with one the
// type cannot hold, where atoi's answer was undefined.
template <typename T = int>
T leadingNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return ec == std::errc() ? value : T{};
}

}  // namespace zep::emu
