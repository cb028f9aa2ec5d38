// SPDX-License-Identifier: Apache-2.0
// getconfig -f: the whole configuration as a configuration file, one section
// per plain group and per entry in use of an indexed group.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/ini_records.h"
#include "config/read_layer.h"
#include "runtime/guarded.h"

namespace {

using zep::cfg::Failure;
using zep::cfg::printBlankOut;

struct IniCloser {
  void operator()(InifileFile *file) const { inifileClose(file); }
};
using IniFile = std::unique_ptr<InifileFile, IniCloser>;

class GroupList {
 public:
  GroupList() : status_(getconfigGetGroupList(&list_, &count_)) {}
  ~GroupList() { getconfigGetGroupListFree(list_, count_); }
  GroupList(const GroupList &) = delete;
  GroupList &operator=(const GroupList &) = delete;
  int status() const { return status_; }
  int count() const { return count_; }
  const SpcmpGroupDesc &operator[](int i) const { return list_[i]; }

 private:
  const SpcmpGroupDesc *list_ = nullptr;
  int count_ = GETCFG_CAPACITY;
  int status_;
};

class Objects {
 public:
  ~Objects() { getconfigGetGroupObjectsFree(objects, count); }
  GroupObject *objects = nullptr;
  int count = 0;
};

[[nodiscard]] bool secret(const GroupObject &o) { return (o.flags & OBJ_SECRET_MASK) != 0; }

// An entry of an indexed group is in use when its anchor value is neither
// empty nor "0". 0 and the answer, or the failing status (already reported).
[[nodiscard]] int entryInUse(const SpcmpGroupDesc &group, int index, bool &inUse) {
  char *reply = zep::cfg::replyBuffer();
  reply[0] = '\0';
  int fwStatus = 0;
  int status = zep::cfg::objectGet(group.groupId, static_cast<int>(group.anchorObjectId), index, reply,
                                   GETCFG_OUTPUT_SIZE, &fwStatus);
  if (status != 0) {
    spadm_tp_err_msg(status);
    return GETCFG_TRANSPORT;
  }
  if (fwStatus != 0) return spadm_tp_err_msg(fwStatus);
  inUse = reply[0] != '\0' && std::strcmp(reply, "0") != 0;
  return 0;
}

// The file cannot hold the object's value as it is: too long, or text that
// would read back as something else.
void refuseObject(const char *name, bool tooLong) {
  char text[GETCFG_MSG_SIZE];
  std::snprintf(text, sizeof text,
                tooLong ? "%s ERROR: value of %s is too long for a configuration file\n"
                        : "%s ERROR: value of %s cannot be written to a configuration file as it is\n",
                g_hdr, name);
  printBlankOut();
  spadm_msg(SPADM_MSG_ERR, text);
}

// Puts the written objects of one entry into its section.
[[nodiscard]] int writeObjects(InifileSection *section, const Objects &read) {
  for (int i = 0; i < read.count && read.objects[i].name[0] != '\0'; ++i) {
    const GroupObject &o = read.objects[i];
    if ((o.flags & OBJ_CONFIG) == 0 || std::strcmp(o.name, "UNKNOWN") == 0) continue;
    // Read-only and secret objects become comment lines; secrets never carry a value.
    bool commented = (o.access & ACC_WRITE) == 0 || secret(o);
    std::string key = commented ? std::string("#") + o.name : std::string(o.name);
    const char *value = secret(o) ? "" : o.value;
    // A value that would not read back as this one key (a line end would start
    // lines of its own, a section header among them) refuses the whole file.
    int status = zep::ini::keyLineReadsBack(key, value) ? inifileSetKeyValueByHandle(section, key.c_str(), value)
                                                        : INIFILE_ERR_TOO_LONG;
    if (status == INIFILE_ERR_TOO_LONG) refuseObject(o.name, std::strlen(value) > zep::ini::kTextMax);
    if (status != 0) return status;
  }
  return 0;
}

// Reads one entry (index 0 for a plain group) and appends its section.
[[nodiscard]] int writeEntry(InifileFile *file, const SpcmpGroupDesc &group, int index) {
  Objects read;
  zep::cfg::Reading r = zep::cfg::readGroupObjects(group.name, index, &read.objects, GETCFG_CAPACITY, &read.count);
  if (r.status != 0) {
    if (zep::cfg::namedAccess()) return r.status;
    // A card that refuses an entry has nothing to back up there; a link that
    // failed would make the backup silently incomplete.
    if (r.failure != Failure::Transport) return 0;
    printBlankOut();
    spadm_tp_err_msg(r.transportStatus);
    return r.status;
  }
  InifileSection *section = inifileAddNewSection(file, group.name);
  if (section == nullptr) return GETCFG_INDEX_LOOKUP;
  printBlankOut();
  char progress[GROUPLIST_NAME_SIZE + 8];
  std::snprintf(progress, sizeof progress, "\r[%s]", group.name);
  spadm_msg(SPADM_MSG_OUT, progress);
  return writeObjects(section, read);
}

[[nodiscard]] int writeGroup(InifileFile *file, const SpcmpGroupDesc &group) {
  if (group.indexMax == 0) return writeEntry(file, group, 0);
  for (int index = 1; index <= group.indexMax; ++index) {
    bool inUse = false;
    int status = entryInUse(group, index, inUse);
    if (status == 0 && inUse) status = writeEntry(file, group, index);
    if (status != 0) return status;
  }
  return 0;
}

[[nodiscard]] int generate(InifileFile *file, const GroupList &groups) {
  for (int i = 0; i < groups.count(); ++i) {
    const SpcmpGroupDesc &group = groups[i];
    if (group.name == nullptr || group.name[0] == '\0') continue;
    int status = writeGroup(file, group);
    if (status != 0) return status;
  }
  return 0;
}

[[nodiscard]] int save(InifileFile *file, const char *path) {
  int status = inifileSave(file, path);
  printBlankOut();
  if (status != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "ERROR saving INI file!, status = %d\n", status);
    spadm_msg(SPADM_MSG_FAIL, text);
  } else {
    spadm_msg(SPADM_MSG_OUT, "Configuration file created successfully\n");
  }
  return status;
}

}  // namespace

extern "C" int getconfigGenerateIniFile(const char *path) {
  if (path == nullptr) return GETCFG_BAD_PARAMETER;
  return zep::runtime::guarded(
      [&] {
        int status = 0;
        {
          GroupList groups;
          if (groups.status() != 0) return groups.status();
          IniFile file(inifileCreate());
          if (!file) return GETCFG_NO_MEMORY;
          spadm_msg(SPADM_MSG_OUT, "Generating configuration file, please wait...\n");
          status = generate(file.get(), groups);
          printBlankOut();
          // Nothing is written unless every entry was read: an existing file stays.
          if (status == 0) status = save(file.get(), path);
          printBlankOut();
        }
        getcfgMsg[0] = '\0';
        return status;
      },
      zep::cfg::failedToAllocate);
}
