// SPDX-License-Identifier: Apache-2.0
// Lookups over the built-in tables: linear scans to the end row, first match
// wins, names compared exactly.
#include <cstring>

#include "zep/zepctlxt_config.h"

namespace {

// Turns group and object ids into table rows, and names into ids. Group lookups walk groupTbl and
// can hand back the group's object table, which is what the object lookups take as their table
// argument. Results go through pointers that may each be null and are written only on a match, so
// a caller has to check the status first. Id 0 marks the end row and therefore never matches.
const SpcmpGroupDesc *groupById(int groupId) {
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g)
    if (g->groupId == groupId) return g;
  return nullptr;
}

[[nodiscard]] bool sameName(const char *a, const char *b) {
  // A null on either side counts as no match, so a row without a name or a null search name never
  // reaches strcmp.
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

extern "C" int spcmpGetGroupByOID(int groupId, int *indexMax, const char **tag, const SpcmpObjectDesc **objects) {
  const SpcmpGroupDesc *g = groupById(groupId);
  if (g == nullptr) return SPCMP_GROUP_NOT_FOUND;
  if (indexMax != nullptr) *indexMax = g->indexMax;
  if (tag != nullptr) *tag = g->tag;
  if (objects != nullptr) *objects = g->objects;
  return 0;
}

extern "C" int getGroupIndexMax(int *indexMax, int groupId) {
  int count = 0;
  // Whatever code the lookup fails with becomes 1 here, and *indexMax keeps its old value.
  if (spcmpGetGroupByOID(groupId, &count, nullptr, nullptr) != 0) return 1;
  // A plain group counts as one entry, so only an indexed group gives more than 1.
  if (indexMax != nullptr) *indexMax = count == 0 ? 1 : count;
  return 0;
}

extern "C" int spcmpGetObjectByOID(const SpcmpObjectDesc *table, int objectId, const SpcmpObjectDesc **desc) {
  if (table == nullptr) return SPCMP_OBJECT_NOT_FOUND;
  for (const SpcmpObjectDesc *o = table; o->objectId != 0; ++o) {
    if (o->objectId == objectId) {
      if (desc != nullptr) *desc = o;
      return 0;
    }
  }
  return SPCMP_OBJECT_NOT_FOUND;
}

extern "C" int spcmpGetColumnIdByName(const SpcmpObjectDesc *table, const char *name, int *objectId) {
  if (table == nullptr) return SPCMP_OBJECT_NOT_FOUND;
  for (const SpcmpObjectDesc *o = table; o->objectId != 0; ++o) {
    if (sameName(o->name, name)) {
      if (objectId != nullptr) *objectId = o->objectId;
      return 0;
    }
  }
  return SPCMP_OBJECT_NOT_FOUND;
}

extern "C" int spcmpGetGroupIdByName(const char *name, int *groupId, const SpcmpObjectDesc **objects) {
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g) {
    if (sameName(g->name, name)) {
      if (groupId != nullptr) *groupId = g->groupId;
      if (objects != nullptr) *objects = g->objects;
      return 0;
    }
  }
  return SPCMP_GROUP_NOT_FOUND;
}
