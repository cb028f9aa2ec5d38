// SPDX-License-Identifier: Apache-2.0
// configVerifyObject: one key of a configuration file tested before anything
// of the file is written.
#include <cstdio>
#include <cstring>

#include "config/config_write.h"
#include "runtime/guarded.h"

namespace {

using zep::cfg::printBlankOut;
using zep::cfgw::setMessage;

// Under named access the firmware tests the value without storing it. The
// value is escaped exactly as a write escapes it, so what is tested is what
// would be stored.
[[nodiscard]] int firmwareTest(const char *group, const char *object, const char *value, int status,
                               const GroupObject &found, GroupObject *record) {
  char line[CFG_CMD_SIZE];
  const std::string escaped = zep::cfgw::escapeValue(value);
  int length = std::snprintf(line, sizeof line, "setoid -c -g %s -o %s \"%s\"", group, object, escaped.c_str());
  if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
    // A cut line would test another value than the one in the file.
    printBlankOut();
    setMessage("ERROR - Value of object \"%s\" is too long to be tested", object);
    return CFG_KEY_INVALID;
  }
  int fwCode = 0;
  int sent = send_rec_cmd(line, zep::cfg::replyBuffer(), &fwCode);
  if (sent != 0) {
    zep::cfgw::reportExchangeFailure(sent);
    return CFG_TRANSPORT;
  }
  if (fwCode != 0) return zep::cfgw::reportExchangeFailure(fwCode);
  if (record != nullptr) {
    record->objectId = found.objectId;
    record->kind = found.kind;
    record->access = found.access;
    record->flags = found.flags;
  }
  return status;
}

[[nodiscard]] int verify(const char *group, const char *object, const char *value, GroupObject *record) {
  if (groupTable == nullptr) return CFG_GROUP_INVALID;
  const SpcmpGroupDesc *listed = zep::cfgw::findListedGroup(group);
  if (listed == nullptr) {
    printBlankOut();
    setMessage("ERROR - Invalid group name specified \"%s\"", group);
    return CFG_GROUP_INVALID;
  }
  // Keys of indexed groups are not tested here.
  if (listed->indexMax != 0) return 0;
  zep::cfgw::GroupReading objects(group, 0);
  if (objects.status() != 0) return objects.status();
  const GroupObject *found = objects.find(object);
  if (found == nullptr) {
    printBlankOut();
    setMessage("ERROR - Invalid object name specified \"%s\"", object);
    return CFG_KEY_INVALID;
  }
  // The test is on OBJ_CONFIG: a read-only configuration object passes here
  // and is refused by the firmware.
  if ((found->flags & OBJ_CONFIG) == 0) {
    printBlankOut();
    setMessage("ERROR - Cannot set read-only object \"%s\"", object);
    return CFG_KEY_INVALID;
  }
  int status = verifyDataSize(found->flags & OBJ_TYPE_MASK, value, cfgMsg) != 0 ? CFG_KEY_INVALID : 0;
  if (!zep::cfg::namedAccess()) return status;
  return firmwareTest(group, object, value, status, *found, record);
}

}  // namespace

extern "C" int configVerifyObject(const char *group, const char *object, const char *value, GroupObject *record) {
  if (group == nullptr || object == nullptr) return CFG_GROUP_INVALID;
  return zep::runtime::guarded([&] { return verify(group, object, value != nullptr ? value : "", record); },
                               zep::cfgw::unableToAllocate);
}
