// SPDX-License-Identifier: Apache-2.0
// What the certificate subcommands (sslcsrgen, sslcertupload,
// sslcertdownload) share: the checks made before their options are read, the
// -f and -t options, the progress-line wipes and the firmware exchange.
#pragma once

#include <cstdint>
#include <string>

#include "zep/zepctlxt_ssl.h"

namespace zep::ssl {

// Controller file names of the CSR and of the certificate in transfer.
inline constexpr char kCsrFile[] = "sslcsr";
inline constexpr char kCertFile[] = "sslcert";
// Oldest firmware that knows the certificate commands.
inline constexpr char kLowestFirmware[] = "2.0";

// The local file a subcommand reads or writes and the firmware command it
// builds, in the fixed buffers every command line and file name lives in.
struct Request {
  char localFile[SPADM_SSL_FILENAME_LEN] = "";
  char command[SPADM_CMD_LEN] = "";
};

// Refuses a remote card that is not a Korva 4 reached over the older
// transport, then checks the firmware level (except on a Korva 4). 0, or 255
// after the message.
[[nodiscard]] int entryChecks(Request &request, const char *localDefault, const char *commandBase);

// -f: takes the name into the request; 255 after the message when it does not fit.
[[nodiscard]] int takeFileName(Request &request, const char *name);

// -t: appends " -t <value>" to the command as typed, then refuses any value
// but 1 and 2. 0, or 255 after the message.
[[nodiscard]] int takeCertType(Request &request, const char *value);

// "\r", `blanks` spaces and "\r" at level 1: wipes a progress text.
void wipeProgress(int blanks);

// One firmware exchange into a reply of the usual size.
struct Exchange {
  int status = 0;  // transport status; 0 = the exchange took place
  int fwCode = 0;
  std::string reply;
};
Exchange exchange(const char *line);

// The status of a "sslcsrgen -s" reply: the text without its two-character
// line end, read with automatic base.
uint32_t csrStatus(const std::string &reply);

}  // namespace zep::ssl
