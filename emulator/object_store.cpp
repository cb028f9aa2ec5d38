// SPDX-License-Identifier: Apache-2.0
#include "emulator/object_store.h"

#include "emulator/config_write.h"

namespace zep::emu {

namespace {

// Seeds, reads and writes the rows of the objects table, keyed by group, object and index. Seeding
// takes each value from the platform profile or from the seed itself. Reads query the table
// directly, while writes go through config::writeValue(), which applies the access rules.
constexpr ObjectSeed kSeeds[] = {
    {1, 2, 0, SeedSource::kZepType, "", false},          // idZepType
    {1, 6, 0, SeedSource::kZepName, "", true},           // idZepName
    {17, 7, 0, SeedSource::kPlatformNumber, "", false},  // GENPLATTYPE
};

// Only kConstant leaves the switch and uses the seed's own text; the other sources ignore that
// field.
std::string_view seedValue(const ObjectSeed &seed, const PlatformProfile &platform) {
  switch (seed.source) {
    case SeedSource::kZepType: return platform.zepType;
    case SeedSource::kZepName: return platform.zepName;
    case SeedSource::kPlatformNumber: return platform.platformNumber;
    case SeedSource::kConstant: break;
  }
  return seed.value;
}

}  // namespace

std::span<const ObjectSeed> objectSeeds() { return kSeeds; }

// OR REPLACE lets the seed win over a row it conflicts with, so seeding again discards a changed
// value.
void seedObjects(Database &db, const PlatformProfile &platform, std::span<const ObjectSeed> seeds) {
  for (const ObjectSeed &seed : seeds)
    db.run("INSERT OR REPLACE INTO objects (grp, obj, idx, value, writable) VALUES (?, ?, ?, ?, ?)", seed.group,
           seed.object, seed.index, seedValue(seed, platform), seed.writable ? 1 : 0);
}

// `value` is assigned only on kOk; on kUnknownObject the caller's text is unchanged.
int readObject(Database &db, int group, int object, int index, std::string &value) {
  if (object != 0) {
    auto found = db.queryText("SELECT value FROM objects WHERE grp = ? AND obj = ? AND idx = ?", group, object, index);
    if (!found) return objfw::kUnknownObject;
    value = *found;
    return objfw::kOk;
  }
  // Object 0 reads the whole group: values "a" and "b" give "a\rb\r".
  Statement s = db.prepare("SELECT value FROM objects WHERE grp = ? AND idx = ? ORDER BY obj");
  s.bind(1, group).bind(2, index);
  bool any = false;
  std::string joined;
  while (s.step()) {
    joined += s.text(0);
    joined += '\r';  // every value ends with one, the last too
    any = true;
  }
  // An object with an empty value still counts as found and gives "\r"; only a group without rows
  // at this index is unknown.
  if (!any) return objfw::kUnknownObject;
  value = std::move(joined);
  return objfw::kOk;
}

int writeObject(Database &db, std::int64_t now, int group, int object, int index, std::string_view value) {
  // Access, value type, passwords, freed entries and the log: config_write.cpp.
  return config::numberedStatus(config::writeValue(db, now, group, object, index, value, false));
}

}  // namespace zep::emu
