// SPDX-License-Identifier: Apache-2.0
#include "emulator/config_write.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "emulator/card_state.h"
#include "emulator/config_defaults.h"
#include "emulator/config_values.h"
#include "emulator/event_log.h"

namespace zep::emu::config {

std::size_t firstControlCharacter(std::string_view value) {
  for (std::size_t at = 0; at < value.size(); ++at) {
    const auto code = static_cast<unsigned char>(value[at]);
    if (code < 0x20 || code == 0x7f) return at;
    // A C1 control in UTF-8 (U+0080-U+009F, 0xc2 0x80-0x9f): terminals take
    // U+009B as an escape sequence's start, as they take ESC [.
    if (code == 0xc2 && at + 1 < value.size() && (static_cast<unsigned char>(value[at + 1]) & 0xe0) == 0x80) return at;
  }
  return std::string_view::npos;
}

namespace {

// An entry no default row singles out: what a freed entry returns to.
constexpr int kUnusedEntry = kEntries;

// No value of any type holds a control character: a line end or carriage
// return inside a value would split it wherever values are read as lines (the
// whole-group reading, "getoid -g", a configuration file).
std::string controlCharacter(std::string_view value) {
  const std::size_t at = firstControlCharacter(value);
  if (at == std::string_view::npos) return {};
  char text[64];
  std::snprintf(text, sizeof text, "ERROR: control character 0x%02x in the value\n",
                static_cast<unsigned char>(value[at]));
  return text;
}

const Object *findObject(const Group &group, int id) {
  for (const Object &o : group.objects)
    if (o.id == id) return &o;
  return nullptr;
}

bool isAnchor(const Group &group, const Object &object) {
  return group.indexMax > 0 && object.id == group.anchorObjectId;
}

const PlatformProfile &platformOf(Database &db) {
  if (auto name = cardMeta(db, "platform"))
    if (const PlatformProfile *platform = findPlatform(*name)) return *platform;
  return defaultPlatform();
}

// The entry's settings return to those of an entry never used, and its
// passwords are forgotten, so whoever takes the entry next inherits nothing.
void freeEntry(Database &db, const Group &group, int index) {
  const PlatformProfile &platform = platformOf(db);
  for (const Object &o : group.objects) {
    if (o.kind != kProperty || isAnchor(group, o)) continue;
    db.run("UPDATE objects SET value = ? WHERE grp = ? AND obj = ? AND idx = ?",
           defaultValue(group, o, kUnusedEntry, platform), group.id, o.id, index);
  }
  db.run("DELETE FROM config_secrets WHERE grp = ? AND idx = ?", group.id, index);
}

void store(Database &db, const Group *group, const Object *object, int groupId, int objectId, int index,
           const std::string &value) {
  // A plain UPDATE: the card's trigger moves a password out of the readable objects.
  db.run("UPDATE objects SET value = ? WHERE grp = ? AND obj = ? AND idx = ?", value, groupId, objectId, index);
  if (group == nullptr || object == nullptr || !value.empty()) return;
  if (isSecret(*group, *object))
    db.run("DELETE FROM config_secrets WHERE grp = ? AND obj = ? AND idx = ?", groupId, objectId, index);
  if (isAnchor(*group, *object)) freeEntry(db, *group, index);
}

}  // namespace

std::string unescapeValue(std::string_view escaped) {
  std::string value;
  value.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char next = i + 1 < escaped.size() ? escaped[i + 1] : '\0';
    if (escaped[i] == '\\' && (next == '\\' || next == '\'' || next == '"')) ++i;
    value += escaped[i];
  }
  return value;
}

WriteOutcome writeValue(Database &db, std::int64_t now, int groupId, int objectId, int index, std::string_view escaped,
                        bool testOnly) {
  auto writable =
      db.queryInt("SELECT writable FROM objects WHERE grp = ? AND obj = ? AND idx = ?", groupId, objectId, index);
  if (!writable) return {WriteResult::kUnknownObject, "ERROR: no such object\n"};
  if (*writable == 0) return {WriteResult::kReadOnly, "ERROR: object is read-only\n"};
  const std::string value = unescapeValue(escaped);
  // Whatever the object, known to the model or not.
  if (std::string problem = controlCharacter(value); !problem.empty()) return {WriteResult::kBadValue, problem};
  const Group *group = findGroup(groupId);
  const Object *object = group != nullptr ? findObject(*group, objectId) : nullptr;
  if (object != nullptr) {
    if (std::string problem = valueProblem(*group, *object, value, platformOf(db)); !problem.empty())
      return {WriteResult::kBadValue, problem};
  }
  if (testOnly) return {WriteResult::kTested, {}};
  store(db, group, object, groupId, objectId, index, value);
  recordConfigChange(db, now, groupId, objectId, index);
  return {WriteResult::kStored, {}};
}

int numberedStatus(const WriteOutcome &outcome) {
  switch (outcome.result) {
    case WriteResult::kStored:
    case WriteResult::kTested: return objfw::kOk;
    case WriteResult::kUnknownObject: return objfw::kUnknownObject;
    case WriteResult::kReadOnly: return objfw::kReadOnly;
    case WriteResult::kBadValue: return objfw::kBadValue;
  }
  return objfw::kUnknownObject;
}

}  // namespace zep::emu::config
