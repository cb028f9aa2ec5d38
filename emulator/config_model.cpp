// SPDX-License-Identifier: Apache-2.0
#include "emulator/config_model.h"

namespace zep::emu::config {

namespace {

constexpr int R = 0x02;
// Bit 0x01 is kWritable: RW has it set and R does not.
constexpr int RW = 0x03;
// ZEP_CFG_OBJECT pastes KIND_ in front of a row's kind, so PROPERTY becomes KIND_PROPERTY. A new
// kind needs its constant here before a row can use it.
constexpr int KIND_PROPERTY = kProperty;
constexpr int KIND_COMMAND = kCommand;
constexpr int KIND_CONSTANT = kConstant;
constexpr int KIND_INDEX = kIndex;

// First pass over the row list: tables and their objects become arrays, and group rows expand to
// nothing. It has to come first because kGroups refers to these arrays by name.
#define ZEP_CFG_TABLE_BEGIN(table, rows) constexpr Object table[] = {
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key) {id, name, KIND_##kind, access, flags, key},
#define ZEP_CFG_TABLE_END() \
  }                         \
  ;
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table)
#include "config/object_tables.def"
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

// Second pass, with the roles reversed: the group rows now produce the text. The #undef lines
// between the passes let the same four macros be defined anew.
#define ZEP_CFG_TABLE_BEGIN(table, rows)
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key)
#define ZEP_CFG_TABLE_END()
// The table name turns into the span Group::objects, which points at the array from the first pass
// and copies nothing.
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table) {id, name, indexMax, anchor, table},
constexpr Group kGroups[] = {
#include "config/object_tables.def"
};
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

constexpr std::uint32_t kTwoWays[] = {0, 1};
constexpr std::uint32_t kThreeWays[] = {0, 1, 2};

constexpr std::uint32_t kPrivileges = 0x1ff;
constexpr std::uint32_t kZepEvents = 0x00300000;  // the filters' capability constants
constexpr std::uint32_t kSysEvents = 0x00077777;

constexpr ValueRule plain(ValueKind kind) { return {kind, 0, 0, {}}; }
// The rule keeps a span, not a copy, so the choices must be an array that lives as long as the
// rules, as kTwoWays does.
constexpr ValueRule oneOf(std::span<const std::uint32_t> choices) { return {ValueKind::kChoice, 0, 0, choices}; }
constexpr ValueRule between(std::uint32_t low, std::uint32_t high) { return {ValueKind::kRange, low, high, {}}; }
// The mask travels in high; low is not read for this kind.
constexpr ValueRule bitsOf(std::uint32_t mask) { return {ValueKind::kBits, 0, mask, {}}; }

struct NamedRule {
  std::string_view object;
  ValueRule rule;
};

// A rule narrows the value type's check and does not replace it, since valueProblem runs both:
// 9000 for cfgNetTuningNicMtu is a valid number and still fails between(576, 1500).
constexpr NamedRule kRules[] = {
    {"cfgNicNetmask", plain(ValueKind::kNetmask)},
    {"cfgDialupDialType", oneOf(kTwoWays)},
    {"cfgDialupDialInAuthType", oneOf(kThreeWays)},
    {"cfgDialupModemBaudRate", plain(ValueKind::kLineBaud)},
    {"cfgUserAdminPrivilege", bitsOf(kPrivileges)},
    {"cfgUserAdminAlertFilterZepEventMask", bitsOf(kZepEvents)},
    {"cfgUserAdminAlertFilterSysEventMask", bitsOf(kSysEvents)},
    {"cfgUserAdminPageNumericNumber", plain(ValueKind::kPhone)},
    {"cfgUserAdminPageAlphaNumber", plain(ValueKind::kPhone)},
    {"cfgUserAdminPageAlphaProtocol", plain(ValueKind::kFraming)},
    {"cfgUserAdminPageAlphaBaudRate", plain(ValueKind::kLineBaud)},
    {"cfgUserAdminEmailAddress", plain(ValueKind::kEmail)},
    {"cfgUserAdminType", oneOf(kTwoWays)},
    {"cfgTrapsFilterZepEventMask", bitsOf(kZepEvents)},
    {"cfgTrapsFilterSysEventMask", bitsOf(kSysEvents)},
    {"cfgDemandDialPhoneNumber", plain(ValueKind::kPhone)},
    {"cfgAuthType", oneOf(kThreeWays)},
    {"cfgDialinUsrCallbackType", oneOf(kThreeWays)},
    {"cfgDialinUsrCallbackNumber", plain(ValueKind::kPhone)},
    {"cfgSsnMgtMaxConRedirSessions", between(0, 16)},
    {"cfgSsnMgtMaxSessions", between(0, 255)},  // 0: no limit
    {"cfgSsnMgtMaxSessionsPerUser", between(0, 255)},
    {"cfgSerialBaudRate", plain(ValueKind::kSerialBaud)},
    {"cfgSerialConsoleShellType", oneOf(kThreeWays)},
    {"cfgNetTuningNicMtu", between(576, 1500)},
    {"cfgNetTuningIpTtl", between(1, 255)},
    {"cfgZepTuneHostVncPasswdType", oneOf(kTwoWays)},
    {"cfgZepTuneHostVncPort", between(1, 65535)},
    {"cfgZepTuneGenericFtpPasswdType", oneOf(kTwoWays)},
    {"cfgZepTuneRemoteCrsPort", between(1, 65535)},
    {"cfgZepTuneHostCom2BaudRate", plain(ValueKind::kSerialBaud)},
    {"cfgZepSecCsrCountryCode", plain(ValueKind::kCountry)},
    {"cfgZepSecCsrEmailAddr", plain(ValueKind::kEmail)},
};

// A named constant and not a temporary, because valueRule returns a reference to it.
constexpr ValueRule kTypedRule{};

}  // namespace

const ValueRule &valueRule(const Object &object) {
  if (object.name.empty()) return kTypedRule;
  for (const NamedRule &named : kRules)
    if (named.object == object.name) return named.rule;
  return kTypedRule;
}

std::span<const Group> groups() { return kGroups; }

// The pointer leads into the constant kGroups, so it stays valid and is not the caller's to free;
// null means that no group has the name.
const Group *findGroup(std::string_view name) {
  for (const Group &g : kGroups)
    if (g.name == name) return &g;
  return nullptr;
}

const Group *findGroup(int id) {
  for (const Group &g : kGroups)
    if (g.id == id) return &g;
  return nullptr;
}

// The flag test covers bits 0x02, 0x04 and 0x08 and ignores the high nibble, the value type: flags
// 0x72 count as secret, 0x70 do not. store uses the answer to delete a kept password when an empty
// value is written.
bool isSecret(const Group &group, const Object &object) {
  // The VNC password carries no secrecy bits (the tool never shows it), but it
  // is a password all the same.
  return (object.flags & kSecretMask) != 0 ||
         (group.name == "cfgZepTuning" && object.name == "cfgZepTuneHostVncPasswd");
}

}  // namespace zep::emu::config
