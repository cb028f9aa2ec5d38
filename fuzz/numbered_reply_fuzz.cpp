// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the whole-group reply of numbered access (objectIdGet of
// object 0: the values in table order, each ended by a carriage return) for
// every group of the built-in table, plain or an entry of an indexed one.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/scripted_card.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_config.h"

namespace {

using zep::fuzz::takeChoice;

void check(bool condition) {
  if (!condition) std::abort();
}

int tableGroups() {
  int n = 0;
  while (groupTbl[n].groupId != 0) ++n;
  return n;
}

void groupObjects() {
  static const int groups = tableGroups();
  const char *group = groupTbl[takeChoice(static_cast<unsigned>(groups))].name;
  const int index = static_cast<int>(takeChoice(17));
  const int capacity = 1 + static_cast<int>(takeChoice(GETCFG_CAPACITY));
  bConfigFile = static_cast<int>(takeChoice(2));
  GroupObject *objects = nullptr;
  int count = -1;
  if (getconfigGetGroupObjects(group, index, &objects, capacity, &count) != 0) {
    check(objects == nullptr && count == 0);
    return;
  }
  check(count >= 0 && count <= capacity);
  for (int i = 0; i < count; ++i) {
    check(strnlen(objects[i].name, GROUPOBJ_NAME_SIZE) < GROUPOBJ_NAME_SIZE);
    check(strnlen(objects[i].value, GROUPOBJ_VALUE_SIZE) < GROUPOBJ_VALUE_SIZE);
    check(std::strchr(objects[i].value, '\r') == nullptr);
  }
  getconfigGetGroupObjectsFree(objects, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  zep::fuzz::installScriptedCard(data, size);
  card_type = CARD_KORVA3;
  g_spadmTransportType = 3;
  for (int i = 0; i < 3; ++i) groupObjects();
  int indexCount = 0;
  (void)getconfigGetGroupIndexMax(groupTbl[takeChoice(4)].name, &indexCount);
  return 0;
}
