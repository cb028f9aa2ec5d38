// SPDX-License-Identifier: Apache-2.0
// Group and object ids by the names object_tables.def gives them, looked up in
// that table when the tool is compiled: a name the table does not hold does
// not compile, and no id is written twice.
#pragma once

#include <string_view>

namespace zep::cfg {

struct ObjectId {
  int group;
  int object;
};

namespace ids {

struct ObjectRow {
  int id;
  std::string_view name;
  std::string_view key;
};

struct GroupRow {
  int id;
  std::string_view name;
  const ObjectRow *objects;  // ends with a row of id 0
};

#define ZEP_CFG_TABLE_BEGIN(table, rows) inline constexpr ObjectRow table##Rows[] = {
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key) {id, name, key},
#define ZEP_CFG_TABLE_END() \
  { 0, "", "" }             \
  }                         \
  ;
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table)
#include "config/object_tables.def"
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

#define ZEP_CFG_TABLE_BEGIN(table, rows)
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key)
#define ZEP_CFG_TABLE_END()
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table) {id, name, table##Rows},
inline constexpr GroupRow kGroups[] = {
#include "config/object_tables.def"
};
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

}  // namespace ids

// The group named `group`; an object by its name, or by its key when the
// table gives it no name.
consteval ObjectId objectId(std::string_view group, std::string_view object) {
  for (const ids::GroupRow &g : ids::kGroups) {
    if (g.name != group) continue;
    for (const ids::ObjectRow *o = g.objects; o->id != 0; ++o) {
      if (o->name == object || (o->name.empty() && o->key == object)) return {g.id, o->id};
    }
  }
  throw "no such object in object_tables.def";
}

inline constexpr ObjectId kZepType = objectId("idZepInfo", "idZepType");
inline constexpr ObjectId kZepName = objectId("idZepInfo", "idZepName");
inline constexpr ObjectId kPlatformType = objectId("ifcZepManagedNodeOs", "GENPLATTYPE");
inline constexpr ObjectId kUserName = objectId("cfgUserAdmin", "cfgUserAdminUserName");
inline constexpr ObjectId kTrapDestination = objectId("cfgTraps", "cfgTrapsDestIpAddr");
inline constexpr ObjectId kTrapEnable = objectId("cfgTraps", "cfgTrapsEnable");
inline constexpr ObjectId kAuthLocalOsEnable = objectId("cfgZepSecurity", "cfgZepSecAuthLocalOsEnable");

}  // namespace zep::cfg
