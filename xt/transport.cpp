// SPDX-License-Identifier: Apache-2.0
// Opening and closing the transport to the controller through the library.
#include <unistd.h>

#include "zep/zepctlxt.h"

namespace {
// Set while a transport opened by setTransport has not been closed by it;
// survives the invocation on purpose (the next one closes once more first).
int g_bTransportOpen = 0;
}  // namespace

extern "C" int spadm_tp_init(TransportParams *p) {
  pLibzep = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
  if (pLibzep == nullptr) return 512;
  if (p == nullptr || (p->transportKind != ZEP_TRANSPORT_REMOTE && p->transportKind != ZEP_TRANSPORT_REMOTE_NEW)) {
    return pLibzep->tpOpen();
  }
  int rc = pLibzep->tpConfigure(p);
  return rc != 0 ? rc : pLibzep->tpOpen();
}

extern "C" int spadm_tp_close(void) {
  if (pLibzep != nullptr && pLibzep->tpClose != nullptr) pLibzep->tpClose();
  return 0;
}

extern "C" int setTransport(TransportParams *p) {
  if (g_bTransportOpen) {
    spadm_tp_close();
    g_bTransportOpen = 0;
  }
  int rc = spadm_tp_init(p);
  if (rc == 0) g_bTransportOpen = 1;
  return rc;
}

extern "C" int spadm_checkprivileges(void) { return geteuid() == 0 ? 1 : 0; }
