// SPDX-License-Identifier: Apache-2.0
// The option scan of fwupdate. Options act in the order given: the ones that
// end the command (-s, -S, -M, -t and the refusals) make later ones
// irrelevant, and the option words go onto the command line as they come.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/fwupdate_request.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_fwupdate.h"
#include "zep/zepctlxt_runtime.h"

namespace zep::fwupdate {

namespace {

constexpr char kOptions[] = "usSgpcMDwa:f:i:t:d:";
constexpr char kLineTooLong[] = "%s ERROR: firmware update command line too long\n";
constexpr char kAddressTooLong[] = "%s ERROR: TFTP server address too long\n";

ScanEnd endWith(int status) { return {true, status}; }

// Options that only put their word on the line.
struct LineWord {
  char option;
  const char *word;
  bool Request::*flag;
};

constexpr LineWord kLineWords[] = {
    {'u', " -u ", &Request::program}, {'g', " -g ", &Request::tftp}, {'c', " -c ", nullptr},
    {'D', " -D ", nullptr},           {'w', " -w ", nullptr},
};

const LineWord *findLineWord(int option) {
  for (const LineWord &word : kLineWords) {
    if (word.option == option) return &word;
  }
  return nullptr;
}

// -s: the card's own status reply, printed as it comes.
[[nodiscard]] int showStatus() {
  char reply[SPADM_REPLY_LEN] = "";
  int fwCode = 0;
  const int status = send_rec_cmd(kStatusQuery, reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  return spadm_cmd_exit_msg(fwCode, reply);
}

[[nodiscard]] bool uploadRefusedHere() {
  return g_bRemote != 0 && (card_type & CARD_KORVA4) == 0 && g_spadmTransportType != ZEP_TRANSPORT_REMOTE_NEW;
}

void addClientText(std::string &clientId, const char *text) {
  if (clientId.size() >= kClientIdMax) return;
  clientId += '_';
  clientId.append(text, strnlen(text, kClientIdMax - clientId.size()));
}

// One option that is more than a word on the line; ended means stop now.
ScanEnd actOn(int option, const char *argument, Request &request) {
  switch (option) {
    case 'a':
      request.address = true;
      if (!appendToLine(request, " -a ", kAddressTooLong) || !appendToLine(request, argument, kAddressTooLong))
        return endWith(SPADM_FAILURE);
      return {};
    case 'p':
      if (uploadRefusedHere()) {
        spadm_msg(SPADM_MSG_ERR,
                  "ERROR: The -p option is not supported remotely with the target \n"
                  "ZEP configuration\n");
        return endWith(SPADM_FAILURE);
      }
      request.upload = true;
      return {};
    case 'f':
      if (std::strlen(argument) > kPathMax) return endWith(reportError("%s ERROR: filename too long\n"));
      request.file = true;
      request.imagePath = argument;
      return {};
    case 'd':
      if (std::strlen(argument) > kPathMax) return endWith(reportError("%s ERROR: dirname too long\n"));
      request.dir = true;
      request.directory = argument;
      return {};
    case 'i': addClientText(request.clientId, argument); return {};
    case 'M': return endWith(reportError("%s ERROR: -M option not supported for this OS.\n"));
    case 'S': return endWith(fwupdStatusPoll());
    case 's': return endWith(showStatus());
    case 't': {
      unsigned int value = 0;
      if (std::sscanf(argument, "%x", &value) != 1) return endWith(reportError("%s ERROR: -t opt argument.\n"));
      build_test_file(value);
      return endWith(0);
    }
    default:  // '?': the scanner has said what was wrong
      return endWith(SPADM_FAILURE);
  }
}

}  // namespace

ScanEnd scanOptions(int argc, char **argv, Request &request) {
  optind = 1;
  for (int option; (option = k3getopt(argc, argv, kOptions)) != -1;) {
    if (const LineWord *word = findLineWord(option)) {
      if (word->flag != nullptr) request.*(word->flag) = true;
      if (!appendToLine(request, word->word, kLineTooLong)) return endWith(SPADM_FAILURE);
      continue;
    }
    const ScanEnd end = actOn(option, optarg, request);
    if (end.ended) return end;
  }
  return {};
}

}  // namespace zep::fwupdate
