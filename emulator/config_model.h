// The card's configuration database: its groups and their objects, expanded
// from the same row list the tool is built with (config/object_tables.def).
#pragma once

#include <span>
#include <string_view>

namespace zep::emu::config {

enum Kind { kProperty = 1, kCommand = 2, kConstant = 3, kIndex = 4 };

inline constexpr int kWritable = 0x01;      // access bit
inline constexpr int kSecretMask = 0x0e;    // flags: secret, hashed, hidden
inline constexpr int kEntries = 16;         // entries of an indexed group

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

// In the order the card lists them.
std::span<const Group> groups();
const Group *findGroup(std::string_view name);
const Group *findGroup(int id);

// Objects whose value the card never hands out: passwords.
bool isSecret(const Group &group, const Object &object);

}  // namespace zep::emu::config
