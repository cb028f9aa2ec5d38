// SPDX-License-Identifier: Apache-2.0
// getconfig's screen output: the group list and the viewable objects of a group.
#include <cstdio>
#include <cstring>

#include "config/read_layer.h"

namespace {

// Shown by getconfig -g: configuration objects that are not secret.
[[nodiscard]] bool viewable(const GroupObject &o) {
  return (o.flags & OBJ_CONFIG) != 0 && (o.flags & OBJ_SECRET_MASK) == 0 && std::strcmp(o.name, "UNKNOWN") != 0;
}

int printGroupNames(const SpcmpGroupDesc *list, int count) {
  for (int i = 0; i < count; ++i) {
    std::snprintf(getcfgMsg, sizeof getcfgMsg, "%s\n", list[i].name);
    spadm_msg(SPADM_MSG_OUT, getcfgMsg);
  }
  // The buffer served for building lines. Left filled, the last group name could be printed as an
  // error text by the entry point.
  getcfgMsg[0] = '\0';
  return 0;
}

}  // namespace

extern "C" int getconfigDisplayGroupList(void) {
  if (!zep::cfg::namedAccess()) {
    int count = 0;
    while (groupTbl[count].groupId != 0) ++count;
    return printGroupNames(groupTbl, count);
  }
  const SpcmpGroupDesc *list = nullptr;
  // Goes in as the most groups wanted and comes back as the number found.
  int count = GETCFG_CAPACITY;
  int status = getconfigGetGroupList(&list, &count);
  if (status == 0 && count > 0) {
    spadm_msg(SPADM_MSG_OUT, "\nAvailable ZEP Configuration Groups:\n\n");
    printGroupNames(list, count);
    getconfigGetGroupListFree(list, count);
  }
  return status;
}

extern "C" int getconfigDisplayGroup(const char *group, int index) {
  GroupObject *objects = nullptr;
  int count = 0;
  // A failed reading leaves count at 0, so the loop is skipped, yet its status is still what the
  // caller gets.
  int status = getconfigGetGroupObjects(group, index, &objects, GETCFG_CAPACITY, &count);
  int shown = 0;
  for (int i = 0; i < count && objects[i].name[0] != '\0'; ++i) {
    const GroupObject &o = objects[i];
    if (!viewable(o)) continue;
    // Read-only objects are shown as comment lines: a value of 5 prints as "name=5" when writable
    // and as "# name=5" when not.
    std::snprintf(getcfgMsg, sizeof getcfgMsg, (o.access & ACC_WRITE) ? "%s=%s\n" : "# %s=%s\n", o.name, o.value);
    spadm_msg(SPADM_MSG_OUT, getcfgMsg);
    ++shown;
  }
  getconfigGetGroupObjectsFree(objects, count);
  // With nothing shown, getcfgMsg is left alone, because it may hold the reading's error text,
  // which the entry point prints when the status is not 0.
  if (shown == 0)
    spadm_msg(SPADM_MSG_OUT, "Specified group has no viewable objects\n");
  else
    getcfgMsg[0] = '\0';  // held the last line shown, not a message
  return status;
}
