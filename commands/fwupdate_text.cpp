// SPDX-License-Identifier: Apache-2.0
// Texts of fwupdate: header-prefixed errors and the blank-out line.
#include <string>

#include "commands/fwupdate_request.h"

namespace zep::fwupdate {

namespace {
const std::string kBlankOut = "\r" + std::string(75, ' ') + "\r";
}  // namespace

int reportError(zep::runtime::HeadedForm form) { return zep::runtime::reportHeaded(form, g_hdr, kMessageSize); }

void say(const char *text) { spadm_msg(SPADM_MSG_OUT, text); }

void blankOut() { say(kBlankOut.c_str()); }

bool appendToLine(Request &request, std::string_view piece, zep::runtime::HeadedForm tooLong) {
  if (request.line.size() + piece.size() > kLineMax) {
    reportError(tooLong);
    return false;
  }
  request.line.append(piece);
  return true;
}

}  // namespace zep::fwupdate
