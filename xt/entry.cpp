// SPDX-License-Identifier: Apache-2.0
// The entry points the host calls.
#include <cstring>

#include "xt/session_state.h"
#include "zep/zepctlxt.h"

extern "C" {

// Hands the host a table of two calls once it presents the right magic number. zepctlxtExecute
// runs a whole command, while zepctlxtGetTransportType only scans for -r and asks the controller
// library about that address. The latter rewinds the option scanner before its scan and leaves
// pLibzep set to what the library lookup returned.
const ZepctlxtInterface zepctlxtInterface = {
    ZEPCTLXT_INTERFACE_VERSION,
    0,
    static_cast<int32_t>(sizeof(ZepctlxtInterface)),
    zepctlxtGetTransportType,
    zepctlxtExecute,
};

const ZepctlxtInterface *zepctlxtGetInterface(int magic) {
  return magic == ZEPCTLXT_INTERFACE_MAGIC ? &zepctlxtInterface : nullptr;
}

int zepctlxtExecute(int argc, char **argv) { return spadm_main(argc, argv); }

int zepctlxtGetTransportType(int argc, char **argv, int *kind) {
  if (kind == nullptr || argc == 0 || argv == nullptr) {
    if (kind != nullptr) *kind = 2;
    return 2;
  }
  char address[SPADM_ADDRESS_MAX + 1] = "";
  bool seen = false, tooLong = false;
  optind = 1;
  zep::xt::resetScannerPosition();
  for (;;) {
    int c = k3getopt(argc, argv, "r:");
    if ((c & 0xff) == 0xff) break;
    if (c != 'r') continue;
    // An address of exactly SPADM_ADDRESS_MAX characters fits, as the array has one byte more. One
    // longer address decides the result even if another -r fits.
    if (std::strlen(optarg) > SPADM_ADDRESS_MAX) {
      tooLong = true;
    } else {
      std::strcpy(address, optarg);
      seen = true;
    }
  }
  if (tooLong || !seen) {
    *kind = 2;
    return 2;
  }
  pLibzep = libzepGetInterface(LIBZEP_INTERFACE_MAGIC);
  if (pLibzep == nullptr) {
    *kind = 2;
    return 0;
  }
  int reported = 0;
  if (pLibzep->getTransportType(address, &reported) != 0) {
    *kind = 2;
  } else {
    *kind = reported == ZEP_TRANSPORT_REMOTE_NEW ? 1 : 0;
  }
  return 0;
}

}  // extern "C"
