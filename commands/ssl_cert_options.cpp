// SPDX-License-Identifier: Apache-2.0
#include "commands/ssl_cert_options.h"

namespace zep::ssl {

int prepareCertRequest(Request &request, const char *commandBase, int argc, char **argv) {
  // Must come before the scan: it fills in the command base that -t extends and the default file
  // name that -f replaces.
  if (entryChecks(request, kCertFile, commandBase) != 0) return SPADM_FAILURE;
  // Restarts the global scan position just after the subcommand word.
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "t:f:")) != -1;) {
    switch (c) {
      case 't':
        if (takeCertType(request, optarg) != 0) return SPADM_FAILURE;
        break;
      case 'f':
        if (takeFileName(request, optarg) != 0) return SPADM_FAILURE;
        break;
      default: return SPADM_FAILURE;
    }
  }
  return 0;
}

}  // namespace zep::ssl
