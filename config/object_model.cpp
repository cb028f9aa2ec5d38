// SPDX-License-Identifier: Apache-2.0
// The exported group and object tables: constant data expanded once from
// object_tables.def.
#include "zep/zepctlxt_config.h"

namespace {
// Expands the same list twice with different macros: first into one object array for each table,
// with group rows expanding to nothing, then into groupTbl, with object rows expanding to nothing.
// The arrays come first because the group rows refer to them.
constexpr uint8_t R = ACC_READ;
constexpr uint8_t RW = ACC_READ | ACC_WRITE;
}  // namespace

#define ZEP_CFG_TABLE_BEGIN(table, rows) extern "C" const SpcmpObjectDesc table[rows] = {
#define ZEP_CFG_OBJECT(id, name, kind, access, flags, key) {id, KIND_##kind, access, flags, name, key},
// The zero row counts towards rows, so a table of 3 objects needs at least 4.
#define ZEP_CFG_TABLE_END()        \
  { 0, 0, 0, 0, nullptr, nullptr } \
  }                                \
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
#define ZEP_CFG_GROUP(id, name, indexMax, tag, anchor, table) {id, indexMax, {0, 0}, tag, name, table, anchor},

extern "C" const SpcmpGroupDesc groupTbl[SPCMP_GROUP_COUNT + 1] = {
#include "config/object_tables.def"
    {0, 0, {0, 0}, nullptr, nullptr, nullptr, 0},
};

#undef ZEP_CFG_TABLE_BEGIN
#undef ZEP_CFG_OBJECT
#undef ZEP_CFG_TABLE_END
#undef ZEP_CFG_GROUP
