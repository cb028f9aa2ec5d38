// SPDX-License-Identifier: Apache-2.0
// The two ways an update is started: the card fetching its image from a
// TFTP server, or acting on the image it already holds.
#include <cstring>
#include <string>

#include "commands/fwupdate_request.h"

namespace zep::fwupdate {

namespace {

// The TFTP path as the card's command parser wants it: each backslash
// doubled; no path at all is an empty quoted one.
std::string tftpPath(const Request &request) {
  if (!request.dir) return "\"\"";
  std::string path;
  for (char c : request.directory) {
    path += c;
    if (c == '\\') path += '\\';
  }
  return path;
}

// Sends the update line after a progress text; 0, or the status to end with
// once the progress text is wiped and the failure shown.
[[nodiscard]] int sendUpdateLine(const Request &request) {
  char reply[SPADM_REPLY_LEN] = "";
  int fwCode = 0;
  const int status = send_rec_cmd(request.line.c_str(), reply, &fwCode);
  if (status != 0) {
    blankOut();
    return spadm_tp_err_msg(status);
  }
  if (fwCode != 0) {
    blankOut();
    return spadm_cmd_exit_msg(fwCode, reply);
  }
  return 0;
}

}  // namespace

int tftpUpdate(Request &request) {
  if (request.file)
    return reportError(
        "%s ERROR: please replace the \"-f <filename>\" with the \"-d /path/from/tftp/root/\" option.\n");
  constexpr zep::runtime::HeadedForm kPathTooLong = "%s ERROR: TFTP path too long\n";
  if (!appendToLine(request, " -d ", kPathTooLong) || !appendToLine(request, tftpPath(request), kPathTooLong))
    return SPADM_FAILURE;

  say("Loading file from TFTP server. Please wait...");
  if (const int status = sendUpdateLine(request)) return status;
  return pollTftp(request.program);
}

int directUpdate(Request &request) {
  if (!request.program) {
    // Nothing was asked of the card (an upload alone, or only -f or -d).
    if (request.line.find('-') == std::string::npos) return 0;
    char reply[SPADM_REPLY_LEN] = "";
    int fwCode = 0;
    const int status = send_rec_cmd(request.line.c_str(), reply, &fwCode);
    if (status != 0) return spadm_tp_err_msg(status);
    if (fwCode != 0) return spadm_cmd_exit_msg(fwCode, reply);
    return 0;
  }
  blankOut();
  say("Updating firmware, please wait...");
  if (const int status = sendUpdateLine(request)) return status;
  return pollDirect();
}

}  // namespace zep::fwupdate
