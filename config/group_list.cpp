// SPDX-License-Identifier: Apache-2.0
// The controller's group list and the index count of one group.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/read_layer.h"

namespace {

using zep::cfg::namedAccess;
using zep::cfg::setMessage;

// Lines of "getoid -t": "%02x %02x %02x %s" per group, each ended by a newline.
// A last piece without its newline is not a group.
[[nodiscard]] int parseGroupLines(const char *reply, SpcmpGroupDesc *list, int capacity) {
  int count = 0;
  const char *p = reply;
  while (count < capacity) {
    SpcmpGroupDesc &g = list[count];
    g = SpcmpGroupDesc{};
    auto *name = static_cast<char *>(std::calloc(GROUPLIST_NAME_SIZE, 1));
    if (name == nullptr) break;
    unsigned id = 0, indexMax = 0, anchor = 0;
    // The numbers are hexadecimal: "07 10 02 abc" gives group 7, a highest index of 16 and anchor
    // object 2. The name ends at the first blank, and its width of 127 leaves one byte for the
    // terminator, so GROUPLIST_NAME_SIZE must be at least 128.
    std::sscanf(p, "%02x %02x %02x %127s", &id, &indexMax, &anchor, name);
    const char *newline = std::strchr(p, '\n');
    // This test is what ends the loop on a normal reply: after the last line p stands on the
    // terminator and no newline follows. The name buffer of this round belongs to no counted
    // record, so it is freed here.
    if (newline == nullptr) {
      std::free(name);
      break;
    }
    // At most two digits were read for each number, so the values stay within 0 to 255 and the
    // casts lose nothing.
    g.groupId = static_cast<uint8_t>(id);
    g.indexMax = static_cast<uint8_t>(indexMax);
    g.anchorObjectId = anchor;
    g.name = name;
    ++count;
    p = newline + 1;
  }
  return count;
}

// The count is the capacity on entry and the number of groups on return. The caller owns the array
// and each name in it, and needs that returned count to release them.
[[nodiscard]] int namedGroupList(const SpcmpGroupDesc **list, int *count) {
  char *reply = zep::cfg::replyBuffer();
  int fwCode = 0;
  int status = send_rec_cmd("getoid -t", reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  if (fwCode != 0) return spadm_tp_err_msg(fwCode);
  auto *groups = static_cast<SpcmpGroupDesc *>(std::calloc(*count, sizeof(SpcmpGroupDesc)));
  if (groups == nullptr) {
    setMessage("Failed to allocate memory");
    return GETCFG_NO_MEMORY;
  }
  int n = parseGroupLines(reply, groups, *count);
  // An empty list is a success with a null array and a count of 0, which the release function
  // accepts.
  if (n == 0) {
    std::free(groups);
    groups = nullptr;
  }
  *list = groups;
  *count = n;
  return 0;
}

// Hands out the built-in table itself, not a copy, so the caller must not free it. Counting stops
// at the first record without objects or at the capacity.
[[nodiscard]] int numberedGroupList(const SpcmpGroupDesc **list, int *count) {
  int n = 0;
  while (n < *count && groupTbl[n].objects != nullptr) ++n;
  *list = groupTbl;
  *count = n;
  return 0;
}

[[nodiscard]] int namedIndexMax(const char *group, int *indexMax) {
  const SpcmpGroupDesc *list = nullptr;
  int count = GETCFG_CAPACITY;
  int status = getconfigGetGroupList(&list, &count);
  if (status != 0) return status;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    if (std::strcmp(list[i].name, group) == 0) {
      *indexMax = list[i].indexMax;
      found = true;
    }
  }
  // The index count has been copied out by now; nothing may point into the list after this.
  getconfigGetGroupListFree(list, count);
  if (found) return 0;
  setMessage("ERROR: specified group \"%s\" is not valid", group);
  return GETCFG_GROUP_INVALID;
}

[[nodiscard]] int numberedIndexMax(const char *group, int *indexMax) {
  int groupId = 0;
  if (spcmpGetGroupIdByName(group, &groupId, nullptr) != 0) {
    setMessage("ERROR: group \"%s\" is not found", group);
    return GETCFG_GROUP_INVALID;
  }
  int rc = getGroupIndexMax(indexMax, groupId);
  if (rc != 0) {
    setMessage("ERROR: getting getGroupIndexMax, rc = %d", rc);
    return GETCFG_INDEX_LOOKUP;
  }
  return 0;
}

}  // namespace

extern "C" int getconfigGetGroupList(const SpcmpGroupDesc **list, int *count) {
  // The count is also an input, so a value below 1 is refused. Whichever output exists is still
  // set to null or 0, so releasing the result afterwards does no harm.
  if (list == nullptr || count == nullptr || *count < 1) {
    setMessage("ERROR: Invalid internal parameters\n");
    if (list != nullptr) *list = nullptr;
    if (count != nullptr) *count = 0;
    return GETCFG_BAD_PARAMETER;
  }
  *list = nullptr;
  int status = namedAccess() ? namedGroupList(list, count) : numberedGroupList(list, count);
  if (status != 0) {
    *list = nullptr;
    *count = 0;
  }
  return status;
}

extern "C" int getconfigGetGroupListFree(const SpcmpGroupDesc *list, int count) {
  // Only a list built under named access came from the heap. The access mode is asked again here,
  // so it must be the same as when the list was fetched.
  if (list == nullptr || count < 1 || list == groupTbl || !namedAccess()) return 0;
  for (int i = 0; i < count; ++i) std::free(const_cast<char *>(list[i].name));
  std::free(const_cast<SpcmpGroupDesc *>(list));
  return 0;
}

extern "C" int getconfigGetGroupIndexMax(const char *group, int *indexMax) {
  if (group == nullptr || indexMax == nullptr) {
    setMessage("ERROR: Invalid internal parameters\n");
    return GETCFG_BAD_PARAMETER;
  }
  *indexMax = 0;
  // The result was set to 0 first, so a group that is not found leaves 0 there along with the
  // failing status.
  return namedAccess() ? namedIndexMax(group, indexMax) : numberedIndexMax(group, indexMax);
}
