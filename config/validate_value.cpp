// SPDX-License-Identifier: Apache-2.0
// verifyDataSize: one value text tested against an object's value type. One
// rule per type, shared by every object of that type.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zep/zepctlxt_config_write.h"

namespace {

constexpr size_t kMessageSize = CFG_REASON_SIZE;

// strtoul's reading: leading blanks and a sign accepted; complete when at
// least one digit was read and nothing follows.
[[nodiscard]] bool readNumber(const char *text, int base, unsigned long &number) {
  char *end = nullptr;
  number = std::strtoul(text, &end, base);
  return end != text && *end == '\0';
}

// 0 when the value fits, else 1 with the reason in `message`.
using Rule = int (*)(const char *value, int limit, char *message);

[[nodiscard]] int refuse(char *message, const char *text) {
  std::snprintf(message, kMessageSize, "%s", text);
  return 1;
}

[[nodiscard]] int acceptAll(const char *, int, char *) { return 0; }

[[nodiscard]] int ipAddress(const char *value, int, char *message) {
  // The first three dots split the address; a fifth part stays in the fourth.
  char copy[256];
  std::snprintf(copy, sizeof copy, "%s", value);
  char *parts[4] = {copy, nullptr, nullptr, nullptr};
  for (int i = 1; i < 4; ++i) {
    char *dot = std::strchr(parts[i - 1], '.');
    if (dot == nullptr) return refuse(message, "invalid IP field, expecting dotted decimal, a.b.c.d format\n");
    *dot = '\0';
    parts[i] = dot + 1;
  }
  for (const char *part : parts) {
    unsigned long number = 0;
    if (*part == '\0' || !readNumber(part, 10, number) || number > 255)
      return refuse(message, "invalid IP field, expecting dotted decimal format range of 0-255\n");
  }
  return 0;
}

[[nodiscard]] int boolean(const char *value, int, char *message) {
  static constexpr const char *kWords[] = {"TRUE", "FALSE", "0", "1"};
  for (const char *word : kWords)
    if (std::strcmp(value, word) == 0) return 0;
  return refuse(message, "invalid entry, expecting <0 | 1 | TRUE | FALSE>\n");
}

[[nodiscard]] int unsigned8(const char *value, int, char *message) {
  unsigned long number = 0;
  if (!readNumber(value, 0, number)) {
    std::snprintf(message, kMessageSize, "invalid integer \"%s\"\n", value);
    return 1;
  }
  if (number > 255) {
    std::snprintf(message, kMessageSize, "invalid integer \"%s\", only 8 bit, 0-255 is allowed\n", value);
    return 1;
  }
  return 0;
}

[[nodiscard]] int unsignedAny(const char *value, int, char *message) {
  unsigned long number = 0;
  if (readNumber(value, 0, number)) return 0;
  std::snprintf(message, kMessageSize, "invalid integer \"%s\"\n", value);
  return 1;
}

[[nodiscard]] int text(const char *value, int limit, char *message) {
  int length = static_cast<int>(std::strlen(value));
  if (length <= limit) return 0;
  std::snprintf(message, kMessageSize, "invalid string length of %d, expected up to %d characters\n", length, limit);
  return 1;
}

struct TypeRule {
  Rule rule;
  int limit;  // longest text of a text type
};

// Indexed by the high nibble of an object's flags.
constexpr TypeRule kRules[16] = {
    {acceptAll, 0},    // TYPE_NONE
    {ipAddress, 0},    // TYPE_IPADDR
    {boolean, 0},      // TYPE_BOOL
    {unsigned8, 0},    // TYPE_UINT8
    {unsignedAny, 0},  // TYPE_UINT
    {text, 3},         // TYPE_STR3
    {text, 15},        // TYPE_STR15
    {text, 19},        // TYPE_STR19
    {text, 31},        // TYPE_STR31
    {text, 63},        // TYPE_STR63
    {text, 95},        // TYPE_STR95
    {text, 254},       // TYPE_STR254
    {acceptAll, 0},    // 0xc0 to 0xf0 are not assigned
    {acceptAll, 0},   {acceptAll, 0}, {acceptAll, 0},
};

}  // namespace

extern "C" int verifyDataSize(int type, const char *value, char *message) {
  char spare[kMessageSize];
  if (message == nullptr) message = spare;
  message[0] = '\0';
  const TypeRule &rule = kRules[(type & OBJ_TYPE_MASK) >> 4];
  return rule.rule(value != nullptr ? value : "", rule.limit, message);
}
