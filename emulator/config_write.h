// SPDX-License-Identifier: Apache-2.0
// What the card does when a configuration object is written, by number
// (objectIdSet) or by name ("setoid"): the value is unescaped, tested against
// the object's access, value type and rule (config_values.h), and stored with
// a ZEP log entry.
#pragma once

#include <string>
#include <string_view>

#include "emulator/config_model.h"
#include "emulator/object_store.h"
#include "emulator/sql.h"

namespace zep::emu {

namespace objfw {
inline constexpr int kBadValue = 4;  // the value does not fit the object's type
}  // namespace objfw

namespace config {

// Values arrive as the tool escapes them: a backslash before every backslash,
// "'" and "\"". A backslash before any other character stays as it is.
std::string unescapeValue(std::string_view escaped);

// Where `value` holds its first control character (0x00-0x1f, 0x7f, or a C1
// control in UTF-8: 0xc2 0x80-0x9f); npos
// when it holds none. No text the card stores may hold one.
std::size_t firstControlCharacter(std::string_view value);

enum class WriteResult { kStored, kTested, kUnknownObject, kReadOnly, kBadValue };

struct WriteOutcome {
  WriteResult result;
  std::string reason;  // for a refusal, the firmware's text
};

// Tests `escaped` for the object of (group, object, index) and, unless
// testOnly, stores it. Runs inside the caller's transaction. A value that
// holds a control character (0x00-0x1f, 0x7f) is refused for every object.
//
// Passwords are stored only as received (the tool sends the MD5 digest of a
// login password) and never read back. An empty anchor value frees the entry:
// its other objects return to what an unused entry holds and its passwords go.
WriteOutcome writeValue(Database &db, std::int64_t now, int group, int object, int index, std::string_view escaped,
                        bool testOnly);

// The numbered firmware status of an outcome.
[[nodiscard]] int numberedStatus(const WriteOutcome &outcome);

}  // namespace config

}  // namespace zep::emu
