// SPDX-License-Identifier: Apache-2.0
// The options of sslcertupload and sslcertdownload: -t <type> and -f <file>.
#pragma once

#include "commands/ssl_common.h"

namespace zep::ssl {

// Runs the entry checks and scans "t:f:" into the request. 0, or 255 after
// the message.
[[nodiscard]] int prepareCertRequest(Request &request, const char *commandBase, int argc, char **argv);

}  // namespace zep::ssl
