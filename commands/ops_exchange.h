// SPDX-License-Identifier: Apache-2.0
// The exchange shape shared by the controller-operation subcommands: one
// command line out, its reply or failure printed, the status passed on.
#pragma once

#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "zep/zepctlxt.h"

namespace zep::ops {

// Sends `line` and prints the reply; the transport status or firmware code.
[[nodiscard]] inline int sendAndShow(const char *line) {
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  int status = send_rec_cmd(line, reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  return spadm_cmd_exit_msg(fwCode, reply);
}

// Prints an error text at level 2 and gives the reported-failure status.
[[nodiscard]] inline int reportFailure(const char *text) {
  spadm_msg(SPADM_MSG_ERR, text);
  return SPADM_FAILURE;
}

// The words of a subcommand line with its first word replaced by the
// firmware's command word, joined as every command line is joined (each word
// followed by one blank, "!?" when the line would pass 255 characters).
inline zep::runtime::CommandLine joinAs(const char *word, int argc, char **argv) {
  zep::runtime::CommandLine line;
  line.appendWord(word);
  if (argc > 1) line.appendWords(argc - 1, argv + 1);
  return line;
}

}  // namespace zep::ops
