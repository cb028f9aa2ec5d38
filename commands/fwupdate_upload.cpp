// SPDX-License-Identifier: Apache-2.0
// fwupdate -p: sending a local image to the card, which stores it as
// "firmimg.bin" whatever the local file is called.
#include <string>

#include "commands/fwupdate_image_name.h"
#include "commands/fwupdate_request.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_fwupdate.h"
#include "zep/zepctlxt_runtime.h"

namespace zep::fwupdate {

namespace {

// The image path: the directory's platform image with -d, else the -f file
// (or firmimg.bin) once its name passes the platform's check. 0 or the
// status to end with.
[[nodiscard]] int findImagePath(const Request &request, std::string &path) {
  if (!request.dir) {
    path = request.imagePath;
    return verifyFwupdFilename(path.c_str());
  }
  const PlatformNumber number = readPlatformNumber();
  if (!number.ok()) {
    return zep::runtime::reportCut(kMessageSize, "%s ERROR: objectIdGet failure RC = %d\n", g_hdr, number.fwStatus);
  }
  const char *name = imageNameFor(number.number);
  if (name == nullptr) return reportError("%s ERROR: can't find this platform image filename\n");
  path = request.directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  if (path.size() > kPathMax) return reportError("%s ERROR: image path too long\n");
  return 0;
}

[[nodiscard]] int reportUnreadable(const std::string &path) {
  return zep::runtime::reportCut(kMessageSize, "%s ERROR: cannot open FW update image file \"%s\"\n", g_hdr,
                                 path.c_str());
}

}  // namespace

int uploadImage(const Request &request) {
  std::string path;
  if (const int status = findImagePath(request, path)) return status;

  FILE *image = spadm_open(path.c_str(), "r");
  if (image == nullptr) return reportUnreadable(path);
  spadm_close(image);

  char text[kMessageSize];
  boundedFormat(text, sizeof text, "Transferring file \"%s\" to the ZEP, please wait...", path.c_str());
  say(text);
  const int status = spadm_putfile(path.c_str(), kControllerImage);
  blankOut();
  // spadm_putfile has reported the failure already; it is reported once more
  // here, as the command's own outcome.
  if (status != 0) return spadm_tp_err_msg(status);

  say("Firmware image file transferred successfully");
  if (!request.program) say("\n");
  return 0;
}

}  // namespace zep::fwupdate
