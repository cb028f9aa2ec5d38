// SPDX-License-Identifier: Apache-2.0
// The image file name each platform accepts, and the check that an image
// path carries it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/fwupdate_image_name.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_fwupdate.h"

extern "C" const FwupdFilenameRow filenameTbl[FWUPD_FILENAME_ROWS] = {
    {5, "firmimg.dm1"},  // CARD_KORVA4
    {1, "firmimg.bin"},  // CARD_KORVA3
    {2, "firmimg.rm1"},  // CARD_PELO_O
    {3, "firmimg.bm1"},  // CARD_PELO
    {4, "firmimg.cm1"},  // CARD_PELO_MC
    {FWUPD_FILENAME_END, ""},
};

namespace zep::fwupdate {

namespace {

constexpr int kPlatformGroup = 17, kPlatformObject = 7;  // GENPLATTYPE
constexpr int kTypeGroup = 1, kTypeObject = 2;           // idZepType

[[nodiscard]] int reportCode(const char *form, int code) {
  char text[kMessageSize];
  boundedFormat(text, sizeof text, form, g_hdr, code);
  spadm_msg(SPADM_MSG_ERR, text);
  return 255;
}

// The platform of a card that has no GENPLATTYPE, from its platform type.
PlatformRead platformFromType() {
  char value[255] = "";
  int fwStatus = 0;
  const int status =
      pLibzep->objectIdGet(g_tolmType, kTypeGroup, kTypeObject, 0, value, sizeof value, &fwStatus);
  value[sizeof value - 1] = '\0';
  if (status != 0 || fwStatus != 0)
    return {false, 0, reportCode("%s ERROR: objectIdGet platform type check. RC = %d\n", fwStatus)};
  if (std::strcmp(value, "3") == 0) return {true, 1, 0};
  return {false, 0, reportCode("%s ERROR: idstring platform type check. RC = %d\n", 0)};
}

// The text after the last "/", which is "/" itself for a path ending in one.
const char *fileNameOf(const char *path) {
  const char *slash = std::strrchr(path, '/');
  if (slash == nullptr) return path;
  return slash[1] == '\0' ? slash : slash + 1;
}

}  // namespace

PlatformNumber readPlatformNumber() {
  char value[80] = "";
  PlatformNumber read;
  read.status = pLibzep->objectIdGet(g_tolmType, kPlatformGroup, kPlatformObject, 0, value,
                                     sizeof value, &read.fwStatus);
  value[sizeof value - 1] = '\0';
  read.number = static_cast<long>(std::strtoul(value, nullptr, 0));
  return read;
}

const char *imageNameFor(long platform) {
  for (const FwupdFilenameRow &row : filenameTbl) {
    if (row.platform == FWUPD_FILENAME_END) break;
    if (row.platform == platform) return row.name;
  }
  return nullptr;
}

int verifyImageName(const char *path) {
  PlatformRead platform;
  const PlatformNumber number = readPlatformNumber();
  if (number.ok()) {
    platform = {true, number.number, 0};
  } else {
    platform = platformFromType();
    if (!platform.ok) return platform.status;
  }
  const char *required = imageNameFor(platform.number);
  if (required == nullptr) return reportError("%s ERROR: can't find this platform image filename\n");
  if (std::strcmp(fileNameOf(path), required) != 0) {
    char text[kMessageSize];
    boundedFormat(text, sizeof text, "%s ERROR: This platform requires \"%s\" filename.\n", g_hdr,
                  required);
    spadm_msg(SPADM_MSG_ERR, text);
    return 255;
  }
  return 0;
}

}  // namespace zep::fwupdate

extern "C" int verifyFwupdFilename(const char *path) {
  if (path == nullptr || pLibzep == nullptr) return 255;
  return zep::fwupdate::verifyImageName(path);
}
