// SPDX-License-Identifier: Apache-2.0
// The objects of a group, or of one entry of an indexed group, with their
// current values: parsed from "getoid -g" under named access, matched to the
// built-in object table under numbered access.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "config/read_layer.h"
#include "runtime/guarded.h"

namespace {

using zep::cfg::Failure;
using zep::cfg::printBlankOut;
using zep::cfg::Reading;
using zep::cfg::setMessage;

void freeRecord(GroupObject &record) {
  std::free(record.name);
  std::free(record.value);
  record = GroupObject{};
}

[[nodiscard]] bool giveBuffers(GroupObject &record) {
  record.name = static_cast<char *>(std::calloc(GROUPOBJ_NAME_SIZE, 1));
  record.value = static_cast<char *>(std::calloc(GROUPOBJ_VALUE_SIZE, 1));
  return record.name != nullptr && record.value != nullptr;
}

// The record array of one reading; frees whatever it still holds unless the
// caller takes it.
class Records {
 public:
  explicit Records(int capacity)
      : capacity_(capacity), records_(static_cast<GroupObject *>(std::calloc(capacity, sizeof(GroupObject)))) {}
  ~Records() {
    if (records_ != nullptr) getconfigGetGroupObjectsFree(records_, capacity_);
  }
  Records(const Records &) = delete;
  Records &operator=(const Records &) = delete;

  bool ok() const { return records_ != nullptr; }
  GroupObject &operator[](int i) { return records_[i]; }
  GroupObject *release() { return std::exchange(records_, nullptr); }

 private:
  int capacity_;
  GroupObject *records_;
};

Reading noMemory() {
  setMessage("Failed to allocate memory");
  return {GETCFG_NO_MEMORY, Failure::Other, 0};
}

// Copies characters up to one of the stop characters or the end of the text,
// dropping carriage returns and keeping at most max of them.
const char *copyField(const char *p, const char *stops, char *out, size_t max) {
  size_t n = 0;
  for (; *p != '\0' && std::strchr(stops, *p) == nullptr; ++p) {
    if (*p == '\r') continue;
    if (n < max) out[n++] = *p;
  }
  out[n] = '\0';
  return p;
}

// The six hexadecimal numbers that start a "getoid -g" line, each followed by
// one blank; null when a blank is missing.
const char *readNumbers(const char *p, unsigned (&numbers)[6]) {
  for (unsigned &number : numbers) {
    char *end = nullptr;
    number = static_cast<unsigned>(std::strtoul(p, &end, 16));
    if (end == p || *end != ' ') return nullptr;
    p = end + 1;
  }
  return p;
}

// The group's capabilities object is not a value of the group: object 1 of a
// plain group or object 2 of an entry, named ...Capabilities.
[[nodiscard]] bool isCapabilities(const GroupObject &record, unsigned indexField) {
  unsigned capsId = indexField == 0 ? 1 : 2;
  return record.objectId == capsId && std::strstr(record.name, "Capabilities") != nullptr;
}

[[nodiscard]] int parseObjectLines(const char *reply, Records &records, int capacity) {
  int count = 0;
  const char *p = reply;
  while (true) {
    GroupObject &record = records[count];
    if (!giveBuffers(record)) return -1;
    unsigned n[6];
    p = readNumbers(p, n);
    if (p == nullptr) {
      freeRecord(record);
      return count;
    }
    // Fields: group id, index, objectId, kind, flags, access.
    record.objectId = static_cast<uint8_t>(n[2]);
    record.kind = static_cast<uint8_t>(n[3]);
    record.flags = static_cast<uint8_t>(n[4]);
    record.access = static_cast<uint8_t>(n[5]);
    p = copyField(p, " \n", record.name, GROUPOBJ_NAME_SIZE - 1);
    if (*p == ' ') ++p;
    p = copyField(p, "\n", record.value, GROUPOBJ_VALUE_SIZE - 1);
    if (*p != '\n' || p[1] == '\0') return count + 1;
    ++p;
    if (isCapabilities(record, n[1])) {
      freeRecord(record);
      continue;
    }
    if (++count == capacity) return count;
  }
}

Reading namedObjects(const char *group, int index, GroupObject **objects, int capacity, int *count) {
  char command[64];
  int length = index == 0 ? std::snprintf(command, sizeof command, "getoid -g %s", group)
                          : std::snprintf(command, sizeof command, "getoid -g %s -i %d", group, index);
  if (length < 0 || static_cast<size_t>(length) >= sizeof command) {
    // No group of the controller has a name this long; a cut name could be another's.
    setMessage("ERROR: group \"%s\" is not found", group);
    return {GETCFG_GROUP_NOT_FOUND, Failure::Other, 0};
  }
  char *reply = zep::cfg::replyBuffer();
  std::memset(reply, 0, GETCFG_OUTPUT_SIZE);
  int fwCode = 0;
  int status = send_rec_cmd(command, reply, &fwCode);
  if (status != 0) {
    printBlankOut();
    return {spadm_tp_err_msg(status), Failure::Transport, status};
  }
  if (fwCode != 0) {
    printBlankOut();
    return {spadm_tp_err_msg(fwCode), Failure::Firmware, 0};
  }
  if (reply[0] == '\0') return {};
  Records records(capacity);
  if (!records.ok()) return noMemory();
  int n = parseObjectLines(reply, records, capacity);
  if (n < 0) return noMemory();
  if (n == 0) return {};  // a group without objects hands back no array
  *count = n;
  *objects = records.release();
  return {};
}

Reading numberedObjects(const char *group, int index, GroupObject **objects, int capacity, int *count) {
  int groupId = 0;
  const SpcmpObjectDesc *table = nullptr;
  if (spcmpGetGroupIdByName(group, &groupId, &table) != 0) {
    setMessage("ERROR: group \"%s\" is not found", group);
    return {GETCFG_GROUP_NOT_FOUND, Failure::Other, 0};
  }
  char *reply = zep::cfg::replyBuffer();
  std::memset(reply, 0, GETCFG_OUTPUT_SIZE);
  int fwStatus = 0;
  int status = zep::cfg::objectGet(groupId, 0, index, reply, GETCFG_OUTPUT_SIZE, &fwStatus);
  if (status != 0) {
    printBlankOut();
    if (!bConfigFile) spadm_tp_err_msg(status);
    return {GETCFG_TRANSPORT, Failure::Transport, status};
  }
  if (fwStatus != 0) {
    printBlankOut();
    if (!bConfigFile) spadm_tp_err_msg(fwStatus);
    return {fwStatus, Failure::Firmware, 0};
  }
  Records records(capacity);
  if (!records.ok()) return noMemory();
  int n = 0;
  const char *p = reply;
  for (const SpcmpObjectDesc *o = table; o->objectId != 0 && n < capacity; ++o) {
    const char *cr = std::strchr(p, '\r');
    if (cr == nullptr) break;
    std::string_view value(p, static_cast<size_t>(cr - p));
    if (std::strlen(o->name) >= GROUPOBJ_NAME_SIZE || value.size() >= GROUPOBJ_VALUE_SIZE)
      return {GETCFG_NO_MEMORY, Failure::Other, 0};
    GroupObject &record = records[n];
    if (!giveBuffers(record)) return noMemory();
    record.objectId = o->objectId;
    record.kind = o->kind;
    record.access = o->access;
    record.flags = o->flags;
    std::strcpy(record.name, o->name);
    value.copy(record.value, value.size());
    ++n;
    if (cr[1] == '\0') break;
    p = cr + 1;
  }
  if (n == 0) return {};  // a group without objects hands back no array
  *count = n;
  *objects = records.release();
  return {};
}

}  // namespace

namespace zep::cfg {

Reading readGroupObjects(const char *group, int index, GroupObject **objects, int capacity, int *count) {
  if (group == nullptr || objects == nullptr || count == nullptr || capacity < 1) {
    setMessage("ERROR: Internal parameter invalid\n");
    if (objects != nullptr) *objects = nullptr;
    if (count != nullptr) *count = 0;
    return {GETCFG_BAD_PARAMETER, Failure::Other, 0};
  }
  *objects = nullptr;
  *count = 0;
  return namedAccess() ? namedObjects(group, index, objects, capacity, count)
                       : numberedObjects(group, index, objects, capacity, count);
}

}  // namespace zep::cfg

extern "C" int getconfigGetGroupObjects(const char *group, int index, GroupObject **objects, int capacity, int *count) {
  return zep::runtime::guarded(
      [&] { return zep::cfg::readGroupObjects(group, index, objects, capacity, count).status; },
      [] { return GETCFG_NO_MEMORY; });
}

extern "C" int getconfigGetGroupObjectsFree(GroupObject *objects, int count) {
  if (objects == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    std::free(objects[i].name);
    std::free(objects[i].value);
  }
  std::free(objects);
  return 0;
}
