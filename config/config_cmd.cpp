// SPDX-License-Identifier: Apache-2.0
// The config subcommand: options and their combinations, the run state, and
// setting one object from the command line.
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_write.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::cfgw::setMessage;

struct Options {
  std::string file, group, object, value;
  int index = 0;
  bool f = false, g = false, o = false, i = false, c = false;

  bool badCombination() const {
    return (i && !g) || (g && !o) || ((c || pflag != 0) && !f) || (f && g) || (!f && !g);
  }
};

// A failing option leaves its message and status; a later failure replaces
// an earlier one.
[[nodiscard]] int scanOptions(int argc, char **argv, Options &o) {
  int status = 0;
  int c;
  while ((c = k3getopt(argc, argv, "f:psg:i:o:wc")) != -1) {
    switch (c) {
      case 'f':
        o.f = true;
        if (std::strlen(optarg) > CFG_FILENAME_MAX) {
          setMessage("ERROR: filename too long");
          status = CFG_FILENAME_TOO_LONG;
        } else {
          o.file = optarg;
        }
        break;
      case 'g':
        o.g = true;
        if (std::strlen(optarg) > CFG_NAME_MAX) {
          setMessage("ERROR: groupname too long");
          status = CFG_GROUPNAME_TOO_LONG;
        } else {
          o.group = optarg;
        }
        break;
      case 'o':
        o.o = true;
        if (std::strlen(optarg) > CFG_NAME_MAX) {
          setMessage("ERROR: objectname too long");
          status = CFG_OBJECTNAME_TOO_LONG;
        } else {
          o.object = optarg;
        }
        break;
      case 'i':
        o.i = true;
        o.index = static_cast<int>(std::strtol(optarg, nullptr, 10));
        if (o.index < 1 || o.index > SPCMP_INDEX_MAX) {
          setMessage("ERROR: index must be between 1-16");
          status = CFG_BAD_INDEX;
        }
        break;
      case 'p': ++pflag; break;
      case 'c': o.c = true; break;
      case 's':
      case 'w': break;
      default:
        setMessage("ERROR: unknown option, or argument");
        status = CFG_BAD_OPTION;
        break;
    }
  }
  return status;
}

[[nodiscard]] int usage() {
  DisplayCommandUsage("config");
  return CFG_USAGE;
}

// The trap and demand-dial destinations are freed with an empty value, which
// is not an address.
[[nodiscard]] bool freesEntry(const SpcmpGroupDesc &group, int objectId, const std::string &value) {
  constexpr int kTraps = 9, kDemandDial = 10, kDestination = 3;
  return value.empty() && objectId == kDestination &&
         (group.groupId == kTraps || group.groupId == kDemandDial);
}

[[nodiscard]] int setOne(Options &o) {
  const SpcmpGroupDesc *group = zep::cfgw::findListedGroup(o.group.c_str());
  if (group == nullptr) {
    setMessage("ERROR: group \"%s\" is not found", o.group.c_str());
    return CFG_GROUP_NOT_FOUND;
  }
  if (group->indexMax != 0 && !o.i) {
    setMessage("ERROR: -i <index> required for indexed group set");
    return CFG_INDEX_REQUIRED;
  }
  int objectId = 0, flags = 0;
  {
    zep::cfgw::GroupReading objects(o.group.c_str(), o.index);
    if (objects.status() != 0) return objects.status();
    const GroupObject *found = objects.find(o.object.c_str());
    if (found == nullptr) {
      setMessage("ERROR: specified object name \"%s\" is not valid", o.object.c_str());
      return CFG_OBJECT_NOT_FOUND;
    }
    if ((found->access & ACC_WRITE) == 0) {
      setMessage("ERROR: cannot write to a read only object");
      return CFG_READ_ONLY;
    }
    objectId = found->objectId;
    flags = found->flags;
  }
  if ((flags & OBJ_HASHED) != 0) {
    if (o.value.size() > CFG_HASHED_MAX) {
      setMessage("ERROR: password length exceeds max length allowed [%d]", CFG_HASHED_MAX);
      return CFG_ARG_TOO_LONG;
    }
    std::string digest = zep::cfgw::digestText(o.value.c_str());
    explicit_bzero(o.value.data(), o.value.size());
    o.value = digest;
  }
  if (!freesEntry(*group, objectId, o.value)) {
    char reason[CFG_REASON_SIZE];
    if (verifyDataSize(flags & OBJ_TYPE_MASK, o.value.c_str(), reason) != 0) {
      setMessage("%s ERROR: %s", g_hdr, reason);
      return CFG_BAD_VALUE;
    }
  }
  int status = configSetObjectValue(o.group.c_str(), o.object.c_str(), o.index, o.value.c_str());
  if (status == 0) zep::cfgw::say("Object value successfully modified\n");
  return status;
}

// Steps after the options: the value word, the combination rules and the action.
[[nodiscard]] int act(int argc, char **argv, Options &o) {
  if (!o.f) {
    if (argc - optind != 1) return usage();
    const char *word = argv[optind];
    if (std::strlen(word) > CFG_VALUE_MAX) {
      setMessage("ERROR: argument exceeds max length");
      return CFG_ARG_TOO_LONG;
    }
    o.value = word;
  }
  if (o.badCombination()) return usage();
  if (o.f) return o.c ? configVerifyConfigFile(o.file.c_str()) : configIniFile(o.file.c_str());
  return setOne(o);
}

[[nodiscard]] int run(int argc, char **argv) {
  Options o;
  int status = scanOptions(argc, argv, o);
  if (status != 0) {
    zep::cfgw::sayFailure(cfgMsg);
    zep::cfgw::sayFailure("\n");
    cfgMsg[0] = '\0';  // reported; nothing was set up
    return status;
  }
  getOutputBuf = static_cast<char *>(std::calloc(GETCFG_OUTPUT_SIZE, 1));
  if (getOutputBuf == nullptr) {
    setMessage("ERROR: cannot malloc output buffer");
    status = CFG_NO_MEMORY;
  } else {
    numGroups = GETCFG_CAPACITY;
    status = getconfigGetGroupList(&groupTable, &numGroups);
    if (status != 0) numGroups = 0;
  }
  if (status == 0) status = act(argc, argv, o);
  explicit_bzero(o.value.data(), o.value.size());
  return status;
}

void release() {
  getconfigGetGroupListFree(groupTable, numGroups);
  groupTable = nullptr;
  numGroups = 0;
  std::free(getOutputBuf);
  getOutputBuf = nullptr;
}

}  // namespace

extern "C" int spadm_cmd_config(int argc, char **argv) {
  cfgMsg = static_cast<char *>(std::calloc(CFG_MSG_SIZE, 1));
  if (cfgMsg == nullptr) return CFG_NO_MEMORY;
  pflag = 0;
  optind = 1;
  int status;
  try {
    status = run(argc, argv);
  } catch (...) {
    setMessage("ERROR: unable to allocate memory");
    status = CFG_NO_ESCAPE_MEMORY;
  }
  if (status != 0 && cfgMsg[0] != '\0') {
    zep::cfgw::sayFailure(cfgMsg);
    zep::cfgw::sayFailure("\n");
  }
  release();
  std::free(cfgMsg);
  cfgMsg = nullptr;
  return status;
}
