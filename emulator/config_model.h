// SPDX-License-Identifier: Apache-2.0
// The card's configuration database: its groups and their objects, expanded
// from the same row list the tool is built with (config/object_tables.def).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zep::emu::config {

enum Kind { kProperty = 1, kCommand = 2, kConstant = 3, kIndex = 4 };

inline constexpr int kWritable = 0x01;    // access bit
inline constexpr int kSecretMask = 0x0e;  // flags: secret, hashed, hidden
inline constexpr int kEntries = 16;       // entries of an indexed group

struct Object {
  int id;
  std::string_view name;  // empty for unnamed internal objects
  int kind;
  int access;
  int flags;
  std::string_view key;  // property name, command line or constant text
};

struct Group {
  int id;
  std::string_view name;
  int indexMax;  // 16 for an indexed group, 0 for a plain one
  int anchorObjectId;
  std::span<const Object> objects;
};

// What an object takes beyond the form and length of its value type (the high
// nibble of its flags): most objects take whatever their type allows; a few
// hold something narrower.
enum class ValueKind {
  kTyped,       // what the value type allows
  kNetmask,     // an address whose ones all come before its zeros
  kSerialBaud,  // a rate the platform's serial ports run at
  kLineBaud,    // a rate a modem or pager line runs at
  kChoice,      // one of a few numbers
  kRange,       // a number from `low` to `high`
  kBits,        // a number with no bit outside `high`
  kEmail,       // empty, or local-part@domain
  kCountry,     // empty, or two capital letters
  kFraming,     // data bits, parity, stop bits: 8N1
  kPhone,       // empty, or digits and dialling characters
};

struct ValueRule {
  ValueKind kind = ValueKind::kTyped;
  std::uint32_t low = 0, high = 0;         // kRange bounds; kBits mask
  std::span<const std::uint32_t> choices;  // kChoice
};

// The rule of an object; kTyped for every object without one of its own.
const ValueRule &valueRule(const Object &object);

// In the order the card lists them.
std::span<const Group> groups();
const Group *findGroup(std::string_view name);
const Group *findGroup(int id);

// Objects whose value the card never hands out: passwords.
[[nodiscard]] bool isSecret(const Group &group, const Object &object);

}  // namespace zep::emu::config
