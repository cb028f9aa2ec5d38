// SPDX-License-Identifier: Apache-2.0
// The firmware command exchange every handler is built on: one command line
// out, one reply text and firmware return code back.
#include <cstdio>
#include <cstring>

#include "runtime/command_line.h"
#include "runtime/guarded.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"

extern "C" int send_rec_cmd(const char *command, char *reply, int *fwCode) {
  if (pLibzep == nullptr || pLibzep->sendRecCmd == nullptr) return ZEP_ST_NOT_OPEN;
  return pLibzep->sendRecCmd(3, command, reply, SPADM_REPLY_LEN, fwCode);
}

extern "C" int spadm_cmd_exit_msg(int fwCode, const char *reply) {
  if (fwCode == 0) {
    spadm_msg(SPADM_MSG_OUT, reply);
  } else {
    char head[320];
    std::snprintf(head, sizeof head, "%s Firmware: ", g_hdr);
    spadm_msg(SPADM_MSG_ERR, head);
    spadm_msg(SPADM_MSG_ERR, reply);
  }
  return fwCode;
}

extern "C" int spadm_tp_err_dflt(int status) {
  char text[160];
  std::snprintf(text, sizeof text, "%s Transport: ERROR: (RC=%d)\n", g_hdr, status);
  spadm_msg(SPADM_MSG_FAIL, text);
  return status;
}

extern "C" int spadm_tp_err_msg(int status) {
  char reason[256] = "";
  if (pLibzep == nullptr || pLibzep->errorText == nullptr || pLibzep->errorText(status, reason, sizeof reason) != 0) {
    return spadm_tp_err_dflt(status);
  }
  reason[sizeof reason - 1] = '\0';
  char text[256];
  int length = std::snprintf(text, sizeof text, "%s ERROR - %s\n", g_hdr, reason);
  if (length > 75) boundedFormat(text, sizeof text, "%s ERROR \n%s\n", g_hdr, reason);
  spadm_msg(SPADM_MSG_ERR, text);
  return status;
}

extern "C" int spadm_cmdcat(int count, char **words, char *line) {
  using zep::runtime::CommandLine;
  // A line that cannot even be built is not sent either: it is the marker.
  zep::runtime::guarded([&] { return CommandLine().appendWords(count, words); }, CommandLine::overflow).copyTo(line);
  return 0;
}

extern "C" int spadm_sendcommand(int argc, char **argv) {
  char line[SPADM_CMD_LEN];
  char reply[SPADM_REPLY_LEN];
  int fwCode = 0;
  spadm_cmdcat(argc, argv, line);
  int status = send_rec_cmd(line, reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  return spadm_cmd_exit_msg(fwCode, reply);
}

extern "C" int spadmCheckFirmwarePublicCommand(const char *name) {
  if (name == nullptr) return 0;
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  if (send_rec_cmd("k3debug gethelp", reply, &fwCode) != 0 || fwCode != 0) return 0;
  reply[sizeof reply - 1] = '\0';
  // The list holds lines of the name, one more character and the line end.
  const size_t length = std::strlen(name);
  const char *end = reply + std::strlen(reply);
  for (const char *at = std::strstr(reply, name); at != nullptr; at = std::strstr(at + 1, name)) {
    if (at + length + 1 < end && at[length + 1] == '\n') return 1;
    if (length == 0) break;
  }
  return 0;
}
