// SPDX-License-Identifier: Apache-2.0
// Numbered configuration objects: (group, object, index) -> value text.
// Index 0 is a plain group; object 0 reads a whole group.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "emulator/platform.h"
#include "emulator/sql.h"

namespace zep::emu {

// Where a seeded object's first value comes from.
enum class SeedSource { kConstant, kZepType, kZepName, kPlatformNumber };

struct ObjectSeed {
  int group;
  int object;
  int index;
  SeedSource source;
  std::string_view value;  // for kConstant
  bool writable;
};

// The objects a new card starts with; one row per object (and index).
std::span<const ObjectSeed> objectSeeds();
void seedObjects(Database &db, const PlatformProfile &platform, std::span<const ObjectSeed> seeds);

// Firmware status of an object access (0 = valid).
namespace objfw {
inline constexpr int kOk = 0;
inline constexpr int kUnknownObject = 2;
inline constexpr int kReadOnly = 3;
}  // namespace objfw

// Object 0 joins the group's values (of that index) with "\r" in object order.
[[nodiscard]] int readObject(Database &db, int group, int object, int index, std::string &value);
// `now` stamps the ZEP log entry of the change.
int writeObject(Database &db, std::int64_t now, int group, int object, int index, std::string_view value);

}  // namespace zep::emu
