// SPDX-License-Identifier: Apache-2.0
// The object tables expanded once more from object_tables.def, keeping only
// what the JSON documents mark: names, write access and the secret bits.
#include "json/config_objects.h"

#include <cstdint>
#include <string_view>

#include "zep/zepctlxt_config.h"

namespace zep::json {

namespace {

struct Object {
  std::string_view name;
  std::uint8_t access;
  std::uint8_t flags;
};

constexpr std::uint8_t R = ACC_READ;
constexpr std::uint8_t RW = ACC_READ | ACC_WRITE;

#define ZEP_CFG_TABLE_BEGIN(table, rows) constexpr Object table[rows] = {
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key) {name, access, flags},
#define ZEP_CFG_TABLE_END() \
  { "", 0, 0 }              \
  }                         \
  ;
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table)
#include "config/object_tables.def"
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

struct Group {
  std::string_view name;
  const Object *objects;
};

#define ZEP_CFG_TABLE_BEGIN(table, rows)
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key)
#define ZEP_CFG_TABLE_END()
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table) {name, table},
constexpr Group kGroups[] = {
#include "config/object_tables.def"
};
#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP

}  // namespace

std::vector<SecretObject> secretObjects(const std::string &group) {
  std::vector<SecretObject> out;
  for (const Group &g : kGroups) {
    if (g.name != group) continue;
    // A table ends at its all-zero row; unnamed rows inside it are internal.
    for (const Object *o = g.objects; o->access != 0 || !o->name.empty(); ++o) {
      if (o->name.empty() || (o->flags & OBJ_CONFIG) == 0 || (o->flags & OBJ_SECRET_MASK) == 0) continue;
      out.push_back({std::string(o->name), (o->access & ACC_WRITE) != 0});
    }
  }
  return out;
}

}  // namespace zep::json
