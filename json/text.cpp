// SPDX-License-Identifier: Apache-2.0
#include "json/text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace zep::json {

namespace {
// Splits, normalises and converts short pieces of text for the parsers. The number and stamp
// readers must match the whole text and answer nullopt or false otherwise, so a caller can try a
// shape and move on. trim and words return views into the caller's characters, which must outlive
// them, while the case and stamp converters build new strings. Blanks here are space, tab and
// carriage return, not newline.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    // Trailing blanks leave start at the end of the text, and this test keeps them from adding an
    // empty word.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string snakeCase(std::string_view label) {
  std::string out;
  bool gap = false;
  for (char c : label) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      // The underscore is written only when another letter or digit follows, so separators at
      // either end vanish: " IP-Address:" gives "ip_address".
      if (gap && !out.empty()) out += '_';
      gap = false;
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      gap = true;
    }
  }
  return out;
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::int64_t> integer(std::string_view text) {
  // The largest int64 has 19 digits; a 19-digit text above it passes here and is refused by
  // from_chars as out of range.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::size_t digits = text.front() == '-' ? 1 : 0;
  // A lone "-" has no digits.
  if (digits == text.size()) return std::nullopt;
  for (std::size_t i = digits; i < text.size(); ++i)
    if (!isDigit(text[i])) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> hexInteger(std::string_view text) {
  if (!startsWith(text, "0x") && !startsWith(text, "0X")) return std::nullopt;
  // from_chars does not accept a 0x prefix, even in base 16, so it is removed first.
  text.remove_prefix(2);
  // Fifteen hex digits are 60 bits, which fit an int64; "0x0000001f" gives 31.
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> decimal(std::string_view text) {
  std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++intDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++fracDigits;
    // A point needs digits after it: "3." is refused, and ".5" fails the intDigits test below.
    if (fracDigits == 0) return std::nullopt;
  }
  // Scanning the digits beforehand keeps out forms from_chars would take, such as "1e5" or "inf".
  if (intDigits == 0 || i != text.size() || text.size() > 32) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool stampShape(std::string_view stamp) {
  // YYYY-MM-DD HH:MM:SS
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (stamp.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    // A 'd' in the shape stands for one digit and other characters must match themselves; values
    // are not checked, so month 99 passes.
    if (kShape[i] == 'd' ? !isDigit(stamp[i]) : stamp[i] != kShape[i]) return false;
  }
  return true;
}

std::optional<std::string> isoFromStamp(std::string_view stamp) {
  if (!stampShape(stamp)) return std::nullopt;
  std::string out(stamp);
  // Index 10 is the space between date and time.
  out[10] = 'T';
  return out;
}

int monthNumber(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The match is case-sensitive: "Dec" is at index 11 and gives 12, "dec" gives 0.
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (kMonths[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace zep::json
