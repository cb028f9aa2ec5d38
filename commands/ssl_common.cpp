// SPDX-License-Identifier: Apache-2.0
// The checks and options the certificate subcommands share.
#include "commands/ssl_common.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "xt/bounded_format.h"
#include "zep/zepctlxt_runtime.h"

namespace zep::ssl {

namespace {

// Only a Korva 4, or a card reached over the newer transport, takes these
// subcommands remotely.
[[nodiscard]] bool remoteRefused() {
  return g_bRemote != 0 && (card_type & CARD_KORVA4) == 0 && g_spadmTransportType != 4;
}

// Copies `text` into a fixed buffer; false when it does not fit.
template <size_t N>
bool copyInto(char (&buffer)[N], const std::string &text) {
  if (text.size() >= N) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

int entryChecks(Request &request, const char *localDefault, const char *commandBase) {
  if (remoteRefused()) {
    spadm_msg(SPADM_MSG_ERR,
              "ERROR: Specified command is not supported remotely with target \nZEP "
              "configuration\n");
    return 255;
  }
  copyInto(request.localFile, localDefault);
  copyInto(request.command, commandBase);
  if ((card_type & CARD_KORVA4) == 0 && verifyZepFwVer(kLowestFirmware) != 0) return 255;
  return 0;
}

int takeFileName(Request &request, const char *name) {
  if (!copyInto(request.localFile, name)) return headedFailure("%s ERROR: filename too long\n");
  return 0;
}

int takeCertType(Request &request, const char *value) {
  // A value too long to go to the firmware with the command is no type either.
  if (!copyInto(request.command, std::string(request.command) + " -t " + value)) {
    return headedFailure("%s ERROR: invalid certificate type\n");
  }
  const unsigned long type = std::strtoul(value, nullptr, 0);
  if (type != SPADM_CERT_SERVER && type != SPADM_CERT_AD_CA) {
    return headedFailure("%s ERROR: invalid certificate type\n");
  }
  return 0;
}

void wipeProgress(int blanks) {
  const std::string line = "\r" + std::string(static_cast<size_t>(blanks), ' ') + "\r";
  spadm_msg(SPADM_MSG_OUT, line.c_str());
}

Exchange exchange(const char *line) {
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  Exchange result;
  result.status = send_rec_cmd(line, reply, &result.fwCode);
  reply[sizeof reply - 1] = '\0';
  if (result.status == 0) result.reply = reply;
  return result;
}

uint32_t csrStatus(const std::string &reply) {
  const std::string text = reply.size() < 2 ? std::string() : reply.substr(0, reply.size() - 2);
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

int headedFailure(const char *form) {
  char text[SPADM_CMD_LEN];
  boundedFormat(text, sizeof text, form, g_hdr);
  spadm_msg(SPADM_MSG_ERR, text);
  return 255;
}

}  // namespace zep::ssl
