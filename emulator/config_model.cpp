#include "emulator/config_model.h"

namespace zep::emu::config {

namespace {

constexpr int R = 0x02;
constexpr int RW = 0x03;
constexpr int KIND_PROPERTY = kProperty;
constexpr int KIND_COMMAND = kCommand;
constexpr int KIND_CONSTANT = kConstant;
constexpr int KIND_INDEX = kIndex;

#define ZEP_CFG_TABLE_BEGIN(table, rows) constexpr Object table[] = {
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key) {id, name, KIND_##kind, access, flags, key},
#define ZEP_CFG_TABLE_END() };
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table)
#include "config/object_tables.def"
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

#define ZEP_CFG_TABLE_BEGIN(table, rows)
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key)
#define ZEP_CFG_TABLE_END()
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table) {id, name, indexMax, anchor, table},
constexpr Group kGroups[] = {
#include "config/object_tables.def"
};
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

}  // namespace

std::span<const Group> groups() { return kGroups; }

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

bool isSecret(const Group &group, const Object &object) {
  // The VNC password carries no secrecy bits (the tool never shows it), but it
  // is a password all the same.
  return (object.flags & kSecretMask) != 0 ||
         (group.name == "cfgZepTuning" && object.name == "cfgZepTuneHostVncPasswd");
}

}  // namespace zep::emu::config
