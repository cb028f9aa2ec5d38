// SPDX-License-Identifier: Apache-2.0
#include "emulator/config_values.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>

namespace zep::emu::config {

namespace {

constexpr std::uint32_t kOldSerialRates[] = {9600, 19200, 38400, 57600};
constexpr std::uint32_t kSerialRates[] = {9600, 19200, 38400, 57600, 115200};
constexpr std::uint32_t kLineRates[] = {300, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 33600, 38400, 57600, 115200};

std::string quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

// False for an empty string, which lets rate look at value[0] after this test.
bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number as the firmware reads it: decimal, 0x hexadecimal or 0 octal,
// without blanks or sign, within `limit`.
std::optional<std::uint64_t> readNumber(std::string_view text, std::uint64_t limit = UINT32_MAX) {
  // The prefix picks the base: 0x1f is 31, 010 is 8, and 08 fails as octal. The length tests keep
  // a lone 0 decimal, and a bare 0x goes to the octal branch, where x is no digit.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character it can't use, so end must be checked too, or 12a would
  // pass as 12. The limit needs its own test because value has 64 bits: 4294967296 parses without
  // error and is still above the default limit.
  if (ec != std::errc() || end != text.data() + text.size() || value > limit) return std::nullopt;
  return value;
}

// The four parts of a dotted-quad address, or nothing.
std::optional<std::uint32_t> readAddress(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part takes all that remains, so in 1.2.3.4.5 the fourth piece is 4.5 and fails
    // isDigits; too few parts fail for want of a dot.
    size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view piece = text.substr(0, dot);
    // At most three digits keep value within 999, so from_chars can't overflow and its result
    // needs no check. Leading zeros stay decimal here: 010 is 10, where readNumber gives 8.
    if (!isDigits(piece) || piece.size() > 3) return std::nullopt;
    unsigned value = 0;
    std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (value > 255) return std::nullopt;
    address = address << 8 | value;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string listed(std::span<const std::uint32_t> numbers) {
  std::string text;
  for (std::uint32_t n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text;
}

bool among(std::uint64_t value, std::span<const std::uint32_t> numbers) {
  for (std::uint32_t n : numbers)
    if (n == value) return true;
  return false;
}

// The checks of the value types, by the high nibble of an object's flags.

using TypeCheck = std::string (*)(std::string_view value, size_t limit);

std::string any(std::string_view, size_t) { return {}; }

std::string address(std::string_view value, size_t) {
  return readAddress(value) ? std::string() : "ERROR: invalid IP address " + quoted(value) + "\n";
}

std::string boolean(std::string_view value, size_t) {
  // The comparison is exact, so true in small letters is refused.
  for (std::string_view word : {"0", "1", "TRUE", "FALSE"})
    if (value == word) return {};
  return "ERROR: invalid boolean " + quoted(value) + ", expecting 0, 1, TRUE or FALSE\n";
}

std::string byte(std::string_view value, size_t) {
  return readNumber(value, 255) ? std::string() : "ERROR: invalid 8 bit integer " + quoted(value) + "\n";
}

std::string integer(std::string_view value, size_t) {
  return readNumber(value) ? std::string() : "ERROR: invalid integer " + quoted(value) + "\n";
}

// The limit counts bytes, so a two-byte UTF-8 character uses up two.
std::string text(std::string_view value, size_t limit) {
  if (value.size() <= limit) return {};
  return "ERROR: string of " + std::to_string(value.size()) + " characters, at most " + std::to_string(limit) +
         " allowed\n";
}

struct TypeRule {
  TypeCheck check;
  size_t limit;
};

// Indexed by the high nibble of the flags, 0 to 15, so sixteen rows leave no nibble without an
// entry. Nibble 7 selects text of up to 19 bytes; nibbles 0 and 12 to 15 accept whatever comes.
constexpr TypeRule kTypeRules[16] = {
    {any, 0},   {address, 0}, {boolean, 0}, {byte, 0},   {integer, 0}, {text, 3}, {text, 15}, {text, 19},
    {text, 31}, {text, 63},   {text, 95},   {text, 254}, {any, 0},     {any, 0},  {any, 0},   {any, 0},
};

// The checks of the objects' own rules, one per kind. Each runs after the
// value type's check has passed.

struct Subject {
  std::string_view value;
  const ValueRule &rule;
  const PlatformProfile &platform;
};

using KindCheck = std::string (*)(const Subject &s);

std::string typed(const Subject &) { return {}; }

std::string netmask(const Subject &s) {
  const std::optional<std::uint32_t> mask = readAddress(s.value);
  // Ones, then zeros: the complement plus one is a power of two (or zero).
  const std::uint32_t rest = mask ? ~*mask : 0;
  if (mask && (rest & (rest + 1)) == 0) return {};
  return "ERROR: invalid netmask " + quoted(s.value) + ", expecting its ones before its zeros\n";
}

std::string rate(std::string_view value, std::span<const std::uint32_t> rates) {
  std::uint32_t number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Stricter than readNumber: decimal without a leading zero, so 0x2580 is refused though it
  // equals 9600.
  if (isDigits(value) && value[0] != '0' && ec == std::errc() && end == value.data() + value.size() &&
      among(number, rates))
    return {};
  return "ERROR: invalid baud rate " + quoted(value) + ", expecting one of " + listed(rates) + "\n";
}

std::string serialBaud(const Subject &s) { return rate(s.value, serialRates(s.platform)); }

std::string lineBaud(const Subject &s) { return rate(s.value, kLineRates); }

std::string choice(const Subject &s) {
  // Compared as numbers, so 0x1 and 01 both count as 1.
  if (auto n = readNumber(s.value); n && among(*n, s.rule.choices)) return {};
  return "ERROR: invalid value " + quoted(s.value) + ", expecting one of " + listed(s.rule.choices) + "\n";
}

std::string range(const Subject &s) {
  if (auto n = readNumber(s.value); n && *n >= s.rule.low && *n <= s.rule.high) return {};
  return "ERROR: invalid value " + quoted(s.value) + ", expecting " + std::to_string(s.rule.low) + " to " +
         std::to_string(s.rule.high) + "\n";
}

std::string bits(const Subject &s) {
  // Widened before the complement, so the upper 32 bits of the inverted mask are ones too. With
  // the mask 0x1ff, 0xff leaves 0 and passes, while 0x200 leaves 0x200 and fails.
  if (auto n = readNumber(s.value); n && (*n & ~std::uint64_t{s.rule.high}) == 0) return {};
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%x", s.rule.high);
  return "ERROR: invalid mask " + quoted(s.value) + ", only bits of " + mask + " allowed\n";
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isLocalPart(std::string_view part) {
  // The empty test comes first because front and back need a character to look at.
  if (part.empty() || part.front() == '.' || part.back() == '.') return false;
  for (char c : part)
    if (!isAlnum(c) && std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) == std::string_view::npos) return false;
  return part.find("..") == std::string_view::npos;
}

// Takes one label per round until no dot is left. A trailing dot leaves an empty last label, which
// fails; a single label without dots passes.
bool isDomain(std::string_view domain) {
  while (true) {
    const size_t dot = domain.find('.');
    const std::string_view label = domain.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!isAlnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    domain.remove_prefix(dot + 1);
  }
}

std::string email(const Subject &s) {
  if (s.value.empty()) return {};
  // Splitting at the last @ puts an earlier one into the local part, which does not allow it, so
  // a@b@c is refused.
  const size_t at = s.value.rfind('@');
  if (at != std::string_view::npos && isLocalPart(s.value.substr(0, at)) && isDomain(s.value.substr(at + 1))) return {};
  return "ERROR: invalid e-mail address " + quoted(s.value) + "\n";
}

std::string country(const Subject &s) {
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (s.value.empty() || (s.value.size() == 2 && capital(s.value[0]) && capital(s.value[1]))) return {};
  return "ERROR: invalid country code " + quoted(s.value) + ", expecting two capital letters\n";
}

std::string framing(const Subject &s) {
  const std::string_view v = s.value;
  if (v.size() == 3 && v[0] >= '5' && v[0] <= '8' && std::string_view("NEOMS").find(v[1]) != std::string_view::npos &&
      (v[2] == '1' || v[2] == '2'))
    return {};
  return "ERROR: invalid framing " + quoted(v) + ", expecting data bits, parity and stop bits, as 8N1\n";
}

std::string phone(const Subject &s) {
  for (char c : s.value)
    if (std::string_view("0123456789 +-().,*#wWpP").find(c) == std::string_view::npos)
      return "ERROR: invalid phone number " + quoted(s.value) + "\n";
  return {};
}

// By ValueKind, in its order.
constexpr KindCheck kKindChecks[] = {typed, netmask, serialBaud, lineBaud, choice, range,
                                     bits,  email,   country,    framing,  phone};
// Catches a new kind without a check as long as kPhone stays the last enumerator. It compares
// counts and can't notice two checks in the wrong order.
static_assert(std::size(kKindChecks) == static_cast<size_t>(ValueKind::kPhone) + 1);

}  // namespace

std::span<const std::uint32_t> serialRates(const PlatformProfile &platform) {
  // The first cards' ports stop at 57600.
  if (platform.bit & (kPeloO | kPelo)) return kOldSerialRates;
  return kSerialRates;
}

std::string valueProblem(const Group &group, const Object &object, std::string_view value,
                         const PlatformProfile &platform) {
  // This comes before the type check because the address and number types refuse empty text, and
  // writeValue could then not reach store, which frees the entry.
  if (value.empty() && group.indexMax > 0 && object.id == group.anchorObjectId) return {};
  const TypeRule &type = kTypeRules[(object.flags & 0xf0) >> 4];
  if (std::string problem = type.check(value, type.limit); !problem.empty()) return problem;
  const ValueRule &rule = valueRule(object);
  // The enum value is the index, so ValueKind and kKindChecks must keep the same order. Subject
  // refers to the caller's text and platform without copying them, and lives for this call alone.
  return kKindChecks[static_cast<size_t>(rule.kind)](Subject{value, rule, platform});
}

}  // namespace zep::emu::config
