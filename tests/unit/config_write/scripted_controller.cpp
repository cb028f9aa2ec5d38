// SPDX-License-Identifier: Apache-2.0
#include "scripted_controller.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cfgwtest {

namespace {

// "getoid -t" as a Korva 4 card answers it.
std::string groupListReply() {
  std::string reply;
  // The table ends at the entry whose groupId is 0.
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g) {
    char line[160];
    // Numbers go out as two hex digits, so group 18 is listed as "12".
    std::snprintf(line, sizeof line, "%02x %02x %02x %s\n", g->groupId, g->indexMax,
                  static_cast<unsigned>(g->anchorObjectId), g->name);
    reply += line;
  }
  return reply;
}

}  // namespace

ScriptedController *ScriptedController::current = nullptr;

ScriptedController::ScriptedController(bool named) {
  unknown = {"not found\n", 1};
  unknownObject = {"", 2};
  table.objectIdSet = objectSet;
  // The library table holds a plain function pointer, so the static objectSet finds its instance
  // through this pointer. Only one controller can be in use at a time.
  current = this;
  card_type = named ? CARD_KORVA4 : CARD_KORVA3;
  g_spadmTransportType = 1;
  g_verbo = 3;
  bConfigFile = 0;
  getcfgMsg[0] = '\0';
  if (named) commands["getoid -t"] = {groupListReply()};
}

ScriptedController::~ScriptedController() { current = nullptr; }

int ScriptedController::objectSet(int, int group, int object, int index, const char *value, int *fwStatus) {
  // Logged before the outcome is decided, so failed writes appear in the log as well.
  current->log.push_back("set " + std::to_string(group) + "/" + std::to_string(object) + "/" + std::to_string(index) +
                         " " + value);
  // A transport failure returns at once and leaves fwStatus untouched; a firmware refusal returns
  // 0 and reports its code through fwStatus.
  if (current->write.status != 0) return current->write.status;
  *fwStatus = current->write.fwCode;
  return 0;
}

RunState::RunState() {
  cfgMsg = static_cast<char *>(std::calloc(CFG_MSG_SIZE, 1));
  getOutputBuf = static_cast<char *>(std::calloc(GETCFG_OUTPUT_SIZE, 1));
  pflag = 0;
  numGroups = GETCFG_CAPACITY;
  // Needs a controller to exist already. numGroups holds the capacity on the way in.
  status_ = getconfigGetGroupList(&groupTable, &numGroups);
}

RunState::~RunState() {
  // Runs before numGroups is cleared, because the count is needed to free the list.
  getconfigGetGroupListFree(groupTable, numGroups);
  groupTable = nullptr;
  numGroups = 0;
  std::free(getOutputBuf);
  getOutputBuf = nullptr;
  std::free(cfgMsg);
  cfgMsg = nullptr;
  pflag = 0;
}

}  // namespace cfgwtest
