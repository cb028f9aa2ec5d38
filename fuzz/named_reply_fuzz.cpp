// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the replies of named access. "getoid -t" (the group
// list, also read for a group's index count) and "getoid -g" (a group's
// objects and values) as a Korva 4 card might send them, and
// getconfigGetNthField over a line of the reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/scripted_card.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_config.h"

namespace {

using zep::fuzz::takeChoice;

void check(bool condition) {
  if (!condition) std::abort();
}

bool fits(const char *text, std::size_t size) { return text != nullptr && strnlen(text, size) < size; }

// Group names the reading is asked for: ordinary ones and one that does not
// fit the 64-byte command line.
const char *const kGroups[] = {
    "cfgLanNetworking",
    "cfgUserAdmin",
    "idZepInfo",
    "",
    "cfgAVeryLongGroupNameThatTheCommandLineOfSixtyFourBytesCannotHold",
};

void groupList() {
  const SpcmpGroupDesc *list = nullptr;
  int count = 1 + static_cast<int>(takeChoice(GETCFG_CAPACITY));
  const int capacity = count;
  if (getconfigGetGroupList(&list, &count) != 0) {
    check(list == nullptr && count == 0);
    return;
  }
  check(count >= 0 && count <= capacity);
  for (int i = 0; i < count; ++i) check(fits(list[i].name, GROUPLIST_NAME_SIZE));
  getconfigGetGroupListFree(list, count);
}

void indexMax() {
  int max = -1;
  (void)getconfigGetGroupIndexMax(kGroups[takeChoice(std::size(kGroups))], &max);
  check(max >= 0 && max <= 0xff);
}

void groupObjects() {
  const char *group = kGroups[takeChoice(std::size(kGroups))];
  const int index = static_cast<int>(takeChoice(17));
  const int capacity = 1 + static_cast<int>(takeChoice(GETCFG_CAPACITY));
  GroupObject *objects = nullptr;
  int count = -1;
  if (getconfigGetGroupObjects(group, index, &objects, capacity, &count) != 0) {
    check(objects == nullptr && count == 0);
    return;
  }
  check(count >= 0 && count <= capacity);
  check(count == 0 || objects != nullptr);
  for (int i = 0; i < count; ++i) {
    check(fits(objects[i].name, GROUPOBJ_NAME_SIZE));
    check(fits(objects[i].value, GROUPOBJ_VALUE_SIZE));
    check(std::strchr(objects[i].name, '\r') == nullptr);
  }
  getconfigGetGroupObjectsFree(objects, count);
}

void nthField() {
  const char *const separators[] = {" ", "=", ", ", ""};
  const char *separator = separators[takeChoice(std::size(separators))];
  const int n = static_cast<int>(takeChoice(10));
  const int outSize = 1 + static_cast<int>(takeChoice(300));
  std::string text = zep::fuzz::takeRest();
  text += '\n';
  std::string out(static_cast<std::size_t>(outSize), 'x');
  int status = getconfigGetNthField(text.c_str(), n, separator, out.data(), outSize);
  if (status == 0) check(strnlen(out.data(), out.size()) < out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  zep::fuzz::installScriptedCard(data, size);
  card_type = CARD_KORVA4;
  g_spadmTransportType = 4;
  groupList();
  indexMax();
  groupObjects();
  groupObjects();
  nthField();
  return 0;
}
