// SPDX-License-Identifier: Apache-2.0
#include "runtime/object_read.h"

#include "zep/zepctlxt.h"

namespace zep::runtime {

// Passes one read on to the library's objectIdGet; without one it returns early, with buf
// untouched and *fwStatus already 0.
int readObject(int groupId, int objectId, int index, char *buf, int size, int *fwStatus) {
  *fwStatus = 0;
  if (pLibzep == nullptr || pLibzep->objectIdGet == nullptr) return ZEP_ST_NOT_OPEN;
  const int status = pLibzep->objectIdGet(g_tolmType, groupId, objectId, index, buf, size, fwStatus);
  if (size > 0) buf[size - 1] = '\0';
  return status;
}

}  // namespace zep::runtime
