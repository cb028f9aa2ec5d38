// SPDX-License-Identifier: Apache-2.0
// sslcsrgen: has the card generate a certificate signing request, follows
// the generation by polling its status, and downloads the CSR.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/ssl_common.h"
#include "runtime/guarded.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::ssl::Exchange;

constexpr char kGenerate[] = "sslcsrgen -g";
constexpr char kStatus[] = "sslcsrgen -s";
constexpr int kPolls = 12;
constexpr int kPollWait = 20;
constexpr int kProgressBlanks = 40;
constexpr int kDownloadBlanks = 49;

// What the scan of the options asked for.
struct Switches {
  int generate = 0;
  int download = 0;
  int fileGiven = 0;
};

// A failed firmware answer whose reply is empty is shown as "ERROR".
[[nodiscard]] int showFirmwareAnswer(const Exchange &answer) {
  const char *text = answer.fwCode != 0 && answer.reply.empty() ? "ERROR" : answer.reply.c_str();
  return spadm_cmd_exit_msg(answer.fwCode, text);
}

// What a status read by -s means, in words.
const char *statusMeaning(uint32_t status) {
  if (status == SPADM_CSR_READY) return "no generation is running or has failed; the CSR can be downloaded (-u)";
  if (status == SPADM_CSR_IN_PROGRESS) return "generation in progress; ask again in a while";
  return "the last generation failed; start a new one (-g)";
}

// -s: the status as the firmware words it, which is all that standard
// output shows; its meaning goes to standard error beside it.
[[nodiscard]] int showStatus() {
  const Exchange answer = zep::ssl::exchange(kStatus);
  if (answer.status != 0) return spadm_tp_err_msg(answer.status);
  const int rc = showFirmwareAnswer(answer);
  if (answer.fwCode == 0) {
    const uint32_t status = zep::ssl::csrStatus(answer.reply);
    std::fprintf(stderr, "%s CSR status 0x%x: %s\n", g_hdr, static_cast<unsigned>(status), statusMeaning(status));
  }
  return rc;
}

[[nodiscard]] int failedWithStatus(uint32_t status) {
  return zep::runtime::report("%s ERROR: SSL CSR generation failed, status = %08x\n", g_hdr, status);
}

// The start of the generation was refused: the library's text for the code,
// else what the firmware said.
[[nodiscard]] int refusedStart(const Exchange &answer) {
  const int code = answer.status != 0 ? answer.status : answer.fwCode;
  char text[320] = "";
  const bool libraryText =
      pLibzep != nullptr && pLibzep->errorText != nullptr && pLibzep->errorText(code, text, sizeof text) == 0;
  text[sizeof text - 1] = '\0';
  std::string shown = text;
  if (!libraryText) {
    shown = answer.reply;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    if (shown.empty()) {
      boundedFormat(text, sizeof text, "%s ERROR: SSL CSR generation could not be started, rc = %08x", g_hdr,
                    static_cast<unsigned>(code));
      shown = text;
    }
  }
  spadm_msg(SPADM_MSG_ERR, shown.c_str());
  spadm_msg(SPADM_MSG_ERR, "\n");
  return SPADM_FAILURE;
}

// Starts the generation and polls until the CSR is ready: 0 then, else the
// reported failure.
[[nodiscard]] int generate() {
  spadm_msg(SPADM_MSG_OUT, "Generating CSR, please wait...");
  const Exchange start = zep::ssl::exchange(kGenerate);
  if (start.status != 0 || start.fwCode != 0) {
    zep::ssl::wipeProgress(kProgressBlanks);
    return refusedStart(start);
  }
  Exchange last;
  bool statusRead = false;
  uint32_t lastStatus = 0;
  for (int poll = 0; poll < kPolls; ++poll) {
    last = zep::ssl::exchange(kStatus);
    if (last.status == 0 && last.fwCode == 0) {
      lastStatus = zep::ssl::csrStatus(last.reply);
      statusRead = true;
      if (lastStatus == SPADM_CSR_READY) {
        zep::ssl::wipeProgress(kProgressBlanks);
        return 0;
      }
    }
    spadm_delay(kPollWait);
  }
  zep::ssl::wipeProgress(kProgressBlanks);
  if (last.status != 0) return spadm_tp_err_msg(last.status);
  // No poll read a status: the firmware refused every one of them.
  return failedWithStatus(statusRead ? lastStatus : static_cast<uint32_t>(last.fwCode));
}

// Before a download without generation: the CSR must be there.
[[nodiscard]] int checkReady() {
  const Exchange answer = zep::ssl::exchange(kStatus);
  if (answer.status != 0) return spadm_tp_err_msg(answer.status);
  if (answer.fwCode != 0) return showFirmwareAnswer(answer);
  const uint32_t status = zep::ssl::csrStatus(answer.reply);
  if (status == SPADM_CSR_READY) return 0;
  return zep::runtime::report(status == SPADM_CSR_IN_PROGRESS ? "%s ERROR: ssl CSR generation in progress, rc = %08x\n"
                                                              : "%s ERROR: ssl CSR download failed, rc = %08x\n",
                              g_hdr, status);
}

[[nodiscard]] int download(const char *localFile) {
  spadm_msg(SPADM_MSG_OUT, "Downloading CSR from ZEP, please wait...");
  const int status = spadm_getfile(localFile, zep::ssl::kCsrFile);
  zep::ssl::wipeProgress(kDownloadBlanks);
  if (status != 0) return spadm_tp_err_msg(status);
  return 0;
}

const char *successText(const Switches &s) {
  if (s.generate && s.download) return "SSL CSR successfully generated and downloaded from ZEP\n";
  if (s.generate) return "SSL CSR successfully generated\n";
  return "SSL CSR successfully downloaded from ZEP\n";
}

[[nodiscard]] int run(int argc, char **argv) {
  zep::ssl::Request request;
  if (zep::ssl::entryChecks(request, zep::ssl::kCsrFile, kGenerate) != 0) return SPADM_FAILURE;
  Switches s;
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "gsuf:")) != -1;) {
    switch (c) {
      case 'g': ++s.generate; break;
      case 'u': ++s.download; break;
      case 's': return showStatus();
      case 'f':
        if (zep::ssl::takeFileName(request, optarg) != 0) return SPADM_FAILURE;
        ++s.fileGiven;
        break;
      default: return SPADM_FAILURE;
    }
  }
  if (!s.generate && !s.download) s.generate = s.download = 1;
  if (s.generate && !s.download && s.fileGiven) {
    return zep::runtime::report("%s ERROR: -f opts without -u opts\n", argv[0]);
  }
  if (s.generate) {
    if (const int rc = generate(); rc != 0) return rc;
  } else if (const int rc = checkReady(); rc != 0) {
    return rc;
  }
  if (s.download) {
    if (const int rc = download(request.localFile); rc != 0) return rc;
  }
  spadm_msg(SPADM_MSG_OUT, successText(s));
  return 0;
}

}  // namespace

extern "C" ZEP_EXPORT int spadm_cmd_sslcsrgen(int argc, char **argv) {
  return zep::runtime::guarded([&] { return run(argc, argv); }, zep::runtime::Failure::outOfMemory);
}
