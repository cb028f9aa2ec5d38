// SPDX-License-Identifier: Apache-2.0
// zepreset and zepresetcfg: resetting the card, and resetting its
// configuration to the defaults.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/ops_exchange.h"
#include "runtime/command_line.h"
#include "runtime/guarded.h"
#include "runtime/report.h"
#include "zep/zepctlxt.h"

namespace {

constexpr char kHardWarning[] =
    "\nWarning: Hard reset will destroy the PCI configuration space in the ZEP.\n"
    "         A server reboot will be required in order to reconfigure this space\n"
    "         to allow normal activity.\n"
    "         Are you sure you want to proceed?  (Yes/No) = ";

// The firmware's reset type code for each word the user may give.
struct ResetType {
  const char *word;
  const char *code;
  bool confirm;
};

constexpr ResetType kResetTypes[] = {
    {"hard", "0 ", true},
    {"soft", "1 ", false},
    {"graceful", "2 ", false},
};

const ResetType *findResetType(const char *word) {
  for (const ResetType &type : kResetTypes) {
    if (std::strcmp(type.word, word) == 0) return &type;
  }
  return nullptr;
}

// One answer line from standard input, of which the first 10 characters count;
// the end of input ends the answer.
std::string readAnswer() {
  std::string answer;
  for (int c; (c = std::getchar()) != EOF && c != '\n';) {
    if (answer.size() < 10) answer.push_back(static_cast<char>(c));
  }
  return answer;
}

// Sends `line`, whose first word is the firmware's `command`, and prints the
// reply. A card's refusal for want of privilege quotes that word; the user
// typed `subcommand`, so the refusal names that instead.
[[nodiscard]] int sendAs(const std::string &line, const char *command, const char *subcommand) {
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  const int status = send_rec_cmd(line.c_str(), reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  std::string text = reply;
  const std::string quoted = std::string("\"") + command + "\"";
  if (const std::size_t at = text.find(quoted); fwCode == ZEP_FW_DENIED && at != std::string::npos)
    text.replace(at, quoted.size(), std::string("\"") + subcommand + "\"");
  return spadm_cmd_exit_msg(fwCode, text.c_str());
}

[[nodiscard]] bool hardResetConfirmed() {
  spadm_msg(SPADM_MSG_OUT, kHardWarning);
  return strcasecmp(readAnswer().c_str(), "Yes") == 0;
}

[[nodiscard]] int zepreset(int argc, char **argv) {
  zep::runtime::CommandLine line("kor3reset ");
  if (argc >= 2) {
    const ResetType *type = findResetType(argv[1]);
    if (type == nullptr) {
      return zep::runtime::report("%s ERROR: invalid reset type, \"%s\".\n", g_hdr, argv[1]);
    }
    if (type->confirm && !hardResetConfirmed()) {
      spadm_msg(SPADM_MSG_OUT, "\nHard Reset aborted.\n");
      return 0;
    }
    line.append(type->code);
    // The delay goes to the firmware as typed; it judges the value.
    if (argc >= 3) line.append(argv[2]);
  }
  return sendAs(line.text(), "kor3reset", "zepreset");
}

}  // namespace

extern "C" int spadm_cmd_tolmcreset(int argc, char **argv) {
  return zep::runtime::guarded([&] { return zepreset(argc, argv); });
}

extern "C" int spadm_cmd_tolmcresetcfg(int, char **) {
  return zep::runtime::guarded([&] { return sendAs("tolmcresetcfg ", "tolmcresetcfg", "zepresetcfg"); });
}
