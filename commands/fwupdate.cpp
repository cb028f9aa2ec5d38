// SPDX-License-Identifier: Apache-2.0
// fwupdate: builds the card's "d_fwupdate" line from the options, brings the
// image to the card when asked (upload or TFTP), and follows the update.
#include "commands/fwupdate_request.h"
#include "runtime/guarded.h"
#include "zep/zepctlxt_runtime.h"

namespace zep::fwupdate {

namespace {

constexpr int kLeastTransportTimeout = 20;

struct Conflict {
  bool Request::*first;
  bool Request::*second;
  zep::runtime::HeadedForm form;
};

// Checked in this order once the options are read.
constexpr Conflict kConflicts[] = {
    {&Request::tftp, &Request::upload, "%s ERROR: only one of the three is allowed, -g | -M | -p\n"},
    {&Request::file, &Request::dir, "%s ERROR: only one of the two is allowed, -f | -d\n"},
    {&Request::address, &Request::upload, "%s ERROR: cannot specify \"-a <IP>\" along with the -p option.\n"},
};

[[nodiscard]] int refuseConflicts(const Request &request) {
  for (const Conflict &conflict : kConflicts) {
    if (request.*(conflict.first) && request.*(conflict.second)) return reportError(conflict.form);
  }
  return 0;
}

[[nodiscard]] int fwupdate(int argc, char **argv) {
  if (argc < 2) return reportError("%s ERROR: invalid command line, no options/arguments entered.\n");
  if (g_tp_tout < kLeastTransportTimeout) g_tp_tout = kLeastTransportTimeout;

  Request request;
  char clientId[kClientIdMax + 1 + 64];
  spadm_getuid(clientId);
  request.clientId = clientId;

  const ScanEnd end = scanOptions(argc, argv, request);
  if (end.ended) return end.status;
  if (const int refused = refuseConflicts(request)) return refused;

  if (request.program) {
    if (!appendToLine(request, " -i ", "%s ERROR: firmware update command line too long\n") ||
        !appendToLine(request, request.clientId, "%s ERROR: firmware update command line too long\n"))
      return SPADM_FAILURE;
  }
  if (request.upload) {
    if (const int status = uploadImage(request)) return status;
  }
  return request.tftp ? tftpUpdate(request) : directUpdate(request);
}

}  // namespace

}  // namespace zep::fwupdate

extern "C" int spadm_cmd_fwupdate(int argc, char **argv) {
  return zep::runtime::guarded([&] { return zep::fwupdate::fwupdate(argc, argv); });
}
