// SPDX-License-Identifier: Apache-2.0
// Texts of fwupdate: header-prefixed errors and the blank-out line.
#include <string>

#include "commands/fwupdate_request.h"
#include "xt/bounded_format.h"

namespace zep::fwupdate {

namespace {
const std::string kBlankOut = "\r" + std::string(75, ' ') + "\r";
}  // namespace

int reportError(const char *form) {
  char text[kMessageSize];
  boundedFormat(text, sizeof text, form, g_hdr);
  spadm_msg(SPADM_MSG_ERR, text);
  return 255;
}

void say(const char *text) { spadm_msg(SPADM_MSG_OUT, text); }

void blankOut() { say(kBlankOut.c_str()); }

bool appendToLine(Request &request, std::string_view piece, const char *tooLong) {
  if (request.line.size() + piece.size() > kLineMax) {
    reportError(tooLong);
    return false;
  }
  request.line.append(piece);
  return true;
}

}  // namespace zep::fwupdate
