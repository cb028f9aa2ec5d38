// SPDX-License-Identifier: Apache-2.0
// configSetObjectValue: one object's value written to the controller, by
// name with a "setoid" line or by number through objectIdSet.
#include <cstdio>
#include <cstring>
#include <string>

#include "config/config_write.h"
#include "runtime/guarded.h"

namespace {

using zep::cfgw::setMessage;

// Writes one object's value to the controller and returns 0 or a failure code. setObject checks
// the arguments, escapes the value and picks a route by namedAccess: a "setoid" text line, or
// group and object numbers that are looked up first and handed to objectIdSet. Both routes get the
// same escaped string. Both also tell a failed exchange, which gives CFG_TRANSPORT, from an answer
// in which the firmware refuses the write, whose code goes through reportExchangeFailure. The
// exported function runs all of this inside guarded.
[[nodiscard]] int namedWrite(const char *group, const char *object, int index, const std::string &escaped) {
  char line[CFG_CMD_SIZE];
  int length =
      index != 0
          ? std::snprintf(line, sizeof line, "setoid -g %s -i %d -o %s \"%s\"", group, index, object, escaped.c_str())
          : std::snprintf(line, sizeof line, "setoid -g %s -o %s \"%s\"", group, object, escaped.c_str());
  // snprintf returns the length the full text needs, so a result equal to the buffer size already
  // means that the last character was lost to the terminator.
  if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
    // A cut line would store another value, or none at all.
    setMessage("ERROR: setoid command line for object \"%s\" would be too long", object);
    return CFG_BAD_SETOID;
  }
  int fwCode = 0;
  int status = send_rec_cmd(line, zep::cfg::replyBuffer(), &fwCode);
  explicit_bzero(line, sizeof line);  // it may carry a password digest
  if (status != 0) {
    zep::cfgw::reportExchangeFailure(status);
    return CFG_TRANSPORT;
  }
  if (fwCode != 0) return zep::cfgw::reportExchangeFailure(fwCode);
  return 0;
}

[[nodiscard]] int numberedWrite(const char *group, const char *object, int index, const std::string &escaped) {
  int groupId = 0;
  const SpcmpObjectDesc *table = nullptr;
  if (spcmpGetGroupIdByName(group, &groupId, &table) != 0) {
    setMessage("ERROR: group \"%s\" is not found", group);
    return CFG_GROUP_NOT_FOUND;
  }
  int objectId = 0;
  if (spcmpGetColumnIdByName(table, object, &objectId) != 0) {
    setMessage("ERROR: objectname \"%s\" is not found", object);
    return CFG_COLUMN_NOT_FOUND;
  }
  int indexMax = 0;
  if (getGroupIndexMax(&indexMax, groupId) != 0) {
    setMessage("ERROR: getting getGroupIndexMax");
    return CFG_INDEX_LOOKUP;
  }
  // Index 0 stands for no index. It passes for a group whose maximum is 0 or 1, but a group with 4
  // entries is refused here, before anything is sent.
  if (index == 0 && indexMax > 1) {
    setMessage("ERROR: -i <index> required for indexed group set");
    return CFG_INDEX_REQUIRED;
  }
  if (pLibzep == nullptr || pLibzep->objectIdSet == nullptr) {
    zep::cfgw::reportExchangeFailure(ZEP_ST_NOT_OPEN);
    return CFG_TRANSPORT;
  }
  int fwStatus = 0;
  int status = pLibzep->objectIdSet(g_tolmType, groupId, objectId, index, escaped.c_str(), &fwStatus);
  if (status != 0) {
    zep::cfgw::reportExchangeFailure(status);
    return CFG_TRANSPORT;
  }
  if (fwStatus != 0) return zep::cfgw::reportExchangeFailure(fwStatus);
  return 0;
}

[[nodiscard]] int setObject(const char *group, const char *object, int index, const char *value) {
  if (group == nullptr || object == nullptr || value == nullptr || index < 0 || index > SPCMP_INDEX_MAX) {
    setMessage("ERROR: Invalid parameters passed into setoid");
    return CFG_BAD_SETOID;
  }
  // The limit counts the value before escaping, which can double it: three quotes become six
  // characters. namedWrite therefore measures the finished line again.
  if (std::strlen(value) > CFG_VALUE_MAX) {
    setMessage("ERROR: object value string is too long");
    return CFG_BAD_SETOID;
  }
  std::string escaped = zep::cfgw::escapeValue(value);
  int status = zep::cfg::namedAccess() ? namedWrite(group, object, index, escaped)
                                       : numberedWrite(group, object, index, escaped);
  // Wiped after either route has returned and before the string gives its memory back, because the
  // value may be a secret.
  explicit_bzero(escaped.data(), escaped.size());
  return status;
}

}  // namespace

extern "C" int configSetObjectValue(const char *group, const char *object, int index, const char *value) {
  return zep::runtime::guarded([&] { return setObject(group, object, index, value); }, zep::cfgw::unableToAllocate);
}
