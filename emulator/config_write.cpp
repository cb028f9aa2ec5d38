#include "emulator/config_write.h"

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <string>

#include "emulator/card_state.h"
#include "emulator/config_defaults.h"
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

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number as the firmware reads it: decimal, 0x hexadecimal or 0 octal,
// without blanks or sign, within 32 bits.
bool readNumber(std::string_view text, std::uint64_t limit) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size() && value <= limit;
}

bool isAddress(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    std::string_view piece = text.substr(0, dot);
    if (!isDigits(piece) || piece.size() > 3 || std::stoi(std::string(piece)) > 255) return false;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

using Check = std::string (*)(std::string_view value, size_t limit);

std::string any(std::string_view, size_t) { return {}; }

std::string address(std::string_view value, size_t) {
  return isAddress(value) ? std::string() : "ERROR: invalid IP address \"" + std::string(value) + "\"\n";
}

std::string boolean(std::string_view value, size_t) {
  for (std::string_view word : {"0", "1", "TRUE", "FALSE"})
    if (value == word) return {};
  return "ERROR: invalid boolean \"" + std::string(value) + "\", expecting 0, 1, TRUE or FALSE\n";
}

std::string byte(std::string_view value, size_t) {
  return readNumber(value, 255) ? std::string() : "ERROR: invalid 8 bit integer \"" + std::string(value) + "\"\n";
}

std::string integer(std::string_view value, size_t) {
  return readNumber(value, UINT32_MAX) ? std::string()
                                       : "ERROR: invalid integer \"" + std::string(value) + "\"\n";
}

std::string text(std::string_view value, size_t limit) {
  if (value.size() <= limit) return {};
  return "ERROR: string of " + std::to_string(value.size()) + " characters, at most " + std::to_string(limit) +
         " allowed\n";
}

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

struct TypeCheck {
  Check check;
  size_t limit;
};

// By the high nibble of an object's flags.
constexpr TypeCheck kChecks[16] = {
    {any, 0},  {address, 0}, {boolean, 0}, {byte, 0},  {integer, 0}, {text, 3},
    {text, 15}, {text, 19},  {text, 31},   {text, 63}, {text, 95},   {text, 254},
    {any, 0},  {any, 0},     {any, 0},     {any, 0},
};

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

std::string valueProblem(const Group &group, const Object &object, std::string_view value) {
  // An empty anchor frees the entry, whatever the anchor's type.
  if (value.empty() && isAnchor(group, object)) return {};
  const TypeCheck &check = kChecks[(object.flags & 0xf0) >> 4];
  return check.check(value, check.limit);
}

WriteOutcome writeValue(Database &db, int groupId, int objectId, int index, std::string_view escaped,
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
    if (std::string problem = valueProblem(*group, *object, value); !problem.empty())
      return {WriteResult::kBadValue, problem};
  }
  if (testOnly) return {WriteResult::kTested, {}};
  store(db, group, object, groupId, objectId, index, value);
  recordConfigChange(db, groupId, objectId, index);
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
