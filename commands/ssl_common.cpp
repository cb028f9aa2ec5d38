// SPDX-License-Identifier: Apache-2.0
// The checks and options the certificate subcommands share.
#include "commands/ssl_common.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/bounded_copy.h"
#include "runtime/report.h"
#include "zep/zepctlxt_runtime.h"

namespace zep::ssl {

namespace {

// Only a Korva 4, or a card reached over the newer transport, takes these
// subcommands remotely.
[[nodiscard]] bool remoteRefused() {
  return g_bRemote != 0 && (card_type & CARD_KORVA4) == 0 && g_spadmTransportType != ZEP_TRANSPORT_REMOTE_NEW;
}

}  // namespace

int entryChecks(Request &request, const char *localDefault, const char *commandBase) {
  if (remoteRefused()) {
    spadm_msg(SPADM_MSG_ERR,
              "ERROR: Specified command is not supported remotely with target \nZEP "
              "configuration\n");
    return SPADM_FAILURE;
  }
  // Both buffers are filled before any option is read, so without -f the default name stands.
  zep::common::copyWhole(localDefault, request.localFile);
  zep::common::copyWhole(commandBase, request.command);
  // A Korva 4 skips the version check altogether, because the card test comes first.
  if ((card_type & CARD_KORVA4) == 0 && verifyZepFwVer(kLowestFirmware) != 0) return SPADM_FAILURE;
  return 0;
}

int takeFileName(Request &request, const char *name) {
  if (!zep::common::copyWhole(name, request.localFile))
    return zep::runtime::report("%s ERROR: filename too long\n", g_hdr);
  return 0;
}

int takeCertType(Request &request, const char *value) {
  // A value too long to go to the firmware with the command is no type either.
  if (!zep::common::copyWhole(std::string(request.command) + " -t " + value, request.command)) {
    return zep::runtime::report("%s ERROR: invalid certificate type\n", g_hdr);
  }
  // Base 0 also accepts other spellings, so "0x1" counts as 1.
  const unsigned long type = std::strtoul(value, nullptr, 0);
  if (type != SPADM_CERT_SERVER && type != SPADM_CERT_AD_CA) {
    return zep::runtime::report("%s ERROR: invalid certificate type\n", g_hdr);
  }
  return 0;
}

void wipeProgress(int blanks) {
  // The first "\r" goes back to the line start and the second leaves the cursor there for the next
  // text. A negative count would turn into a huge size in the cast.
  const std::string line = "\r" + std::string(static_cast<size_t>(blanks), ' ') + "\r";
  spadm_msg(SPADM_MSG_OUT, line.c_str());
}

Exchange exchange(const char *line) {
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  Exchange result;
  result.status = send_rec_cmd(line, reply, &result.fwCode);
  reply[sizeof reply - 1] = '\0';
  // After a transport failure the reply stays empty, so callers test the status before the code or
  // text.
  if (result.status == 0) result.reply = reply;
  return result;
}

uint32_t csrStatus(const std::string &reply) {
  // Cuts the line end by length: "0x2\r\n" has 5 characters, keeps "0x2" and reads as 2. The size
  // test stops the subtraction from wrapping on a shorter reply, which reads as 0.
  const std::string text = reply.size() < 2 ? std::string() : reply.substr(0, reply.size() - 2);
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

}  // namespace zep::ssl
