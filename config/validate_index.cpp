// SPDX-License-Identifier: Apache-2.0
// configGetIndexValue: the entry of an indexed group that one section of a
// configuration file stands for, found through the group's anchor object.
#include <cstring>

#include "config/config_write.h"
#include "runtime/guarded.h"

namespace {

constexpr int kNoEntry = -1;

enum class Match { Holds, Free, Other, Unknown };

// What entry `index` is to the section: the entry that holds the section's
// anchor value, a free one, another user's, or a reading that failed.
Match examineEntry(const SpcmpGroupDesc &group, InifileSection *section, int index) {
  zep::cfgw::GroupReading objects(group.name, index);
  if (objects.status() != 0) return Match::Unknown;
  for (int i = 0; i < objects.count(); ++i) {
    const GroupObject &o = objects[i];
    if (static_cast<uint32_t>(o.objectId) != group.anchorObjectId) continue;
    if (o.value[0] == '\0') return Match::Free;
    InifileKey *key = inifileGetKeyByName(section, o.name);
    if (key == nullptr) return Match::Other;
    if (std::strcmp(inifileGetKeyValue(key), o.value) == 0) return Match::Holds;
  }
  return Match::Other;
}

[[nodiscard]] int chooseEntry(InifileSection *section, int *isNew) {
  const char *name = inifileGetSectionName(section);
  if (groupTable == nullptr || name == nullptr || name[0] == '\0') return 0;
  const SpcmpGroupDesc *group = zep::cfgw::findListedGroup(name);
  if (group == nullptr || group->indexMax == 0) return 0;
  // The first entry holding the anchor value wins, even after a free one.
  int firstFree = 0;
  for (int index = 1; index <= group->indexMax; ++index) {
    switch (examineEntry(*group, section, index)) {
      case Match::Holds: return index;
      case Match::Free:
        if (firstFree == 0) firstFree = index;
        break;
      case Match::Other: break;
      case Match::Unknown: return kNoEntry;
    }
  }
  if (firstFree == 0) return kNoEntry;
  *isNew = 1;
  return firstFree;
}

}  // namespace

extern "C" int configGetIndexValue(InifileSection *section, int *isNew) {
  if (section == nullptr || isNew == nullptr) return kNoEntry;
  *isNew = 0;
  return zep::runtime::guarded([&] { return chooseEntry(section, isNew); }, [] { return kNoEntry; });
}
