// SPDX-License-Identifier: Apache-2.0
// The config subcommand: options and their combinations, the run state, and
// setting one object from the command line.
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_options.h"
#include "config/config_write.h"
#include "runtime/guarded.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::cfgw::setMessage;

using Options = zep::cfgw::ConfigOptions;

// Runs one config command: options are scanned, the group table is loaded, then act() either tests
// or applies a file or sets one object through setOne(). The steps share process globals (cfgMsg,
// pflag, optind, the group table and the output buffer), which spadm_cmd_config resets before the
// run or releases after it. A failing step returns a nonzero status, and the text in cfgMsg is
// printed at the end.
void keepMessage(const char *text) { setMessage("%s", text); }

// A failing option leaves its message and status; a later failure replaces
// an earlier one.
[[nodiscard]] int scanOptions(int argc, char **argv, Options &o) {
  const zep::xt::OptionGrammar<Options> grammar{zep::cfgw::kConfigOptions, zep::cfgw::kConfigUnknownOption,
                                                CFG_BAD_OPTION, keepMessage};
  const int status = zep::xt::scanOptionRows(argc, argv, grammar, o);
  // The combination rules and configIniFile read the global, so it must be set before act() runs.
  pflag += o.passwordsRemoved;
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
  return value.empty() && objectId == kDestination && (group.groupId == kTraps || group.groupId == kDemandDial);
}

[[nodiscard]] int setOne(Options &o) {
  const SpcmpGroupDesc *group = zep::cfgw::findListedGroup(o.group.c_str());
  if (group == nullptr) {
    setMessage("ERROR: group \"%s\" is not found", o.group.c_str());
    return CFG_GROUP_NOT_FOUND;
  }
  // For a group with indexMax 0 the index stays 0 unless -i was given.
  if (group->indexMax != 0 && !o.i) {
    setMessage("ERROR: -i <index> required for indexed group set");
    return CFG_INDEX_REQUIRED;
  }
  // Copied out because the reading ends with this block, before the object is written.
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
    // The limit applies to the typed password, so it is tested before the digest takes its place.
    if (o.value.size() > CFG_HASHED_MAX) {
      setMessage("ERROR: password length exceeds max length allowed [%d]", CFG_HASHED_MAX);
      return CFG_ARG_TOO_LONG;
    }
    std::string digest = zep::cfgw::digestText(o.value.c_str());
    explicit_bzero(o.value.data(), o.value.size());
    o.value = digest;
  }
  // For a hashed object the value checked and written from here on is the digest.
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
    // Exactly one word must remain after the options. An empty "" counts as that word, which is
    // how a destination is freed.
    if (argc - optind != 1) return usage();
    const char *word = argv[optind];
    if (std::strlen(word) > CFG_VALUE_MAX) {
      setMessage("ERROR: argument exceeds max length");
      return CFG_ARG_TOO_LONG;
    }
    o.value = word;
  }
  // Past this test exactly one of -f and -g is set, and -g came with -o, so setOne() has both
  // names to look up.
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
    // Emptied so that spadm_cmd_config does not print the same message again for this status.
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
    // It went in as the capacity; left so, release() would pass that on as the number of groups.
    if (status != 0) numGroups = 0;
  }
  if (status == 0) status = act(argc, argv, o);
  explicit_bzero(o.value.data(), o.value.size());
  return status;
}

// Also runs when the options failed and nothing was allocated, so the globals are cleared here to
// keep a later call from freeing them twice.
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
  // Cleanup stays outside the guarded call, so it also follows a run cut short by a failed
  // allocation.
  const int status = zep::runtime::guarded([&] { return run(argc, argv); }, zep::cfgw::unableToAllocate);
  if (status != 0 && cfgMsg[0] != '\0') {
    zep::cfgw::sayFailure(cfgMsg);
    zep::cfgw::sayFailure("\n");
  }
  release();
  std::free(cfgMsg);
  cfgMsg = nullptr;
  return status;
}
