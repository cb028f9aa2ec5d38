// SPDX-License-Identifier: Apache-2.0
// The image file name each platform accepts, and the check that an image
// path carries it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/fwupdate_image_name.h"
#include "config/object_ids.h"
#include "runtime/object_read.h"
#include "runtime/report.h"
#include "xt/platform_table.h"
#include "zep/zepctlxt_fwupdate.h"

namespace {

constexpr FwupdFilenameRow imageRow(int bit) {
  const zep::xt::PlatformRow &row = zep::xt::platformRow(bit);
  return {row.number, row.imageName};
}

}  // namespace

// One row per GENPLATTYPE, from the platform table.
extern "C" const FwupdFilenameRow filenameTbl[FWUPD_FILENAME_ROWS] = {
    imageRow(CARD_KORVA4), imageRow(CARD_KORVA3),  imageRow(CARD_PELO_O),
    imageRow(CARD_PELO),   imageRow(CARD_PELO_MC), {FWUPD_FILENAME_END, ""},
};

namespace zep::fwupdate {

namespace {

// Only a Korva 3 is known by its type alone, in the type's exact text.
constexpr const char *kKorva3Type = "3";
static_assert(zep::xt::platformRow(CARD_KORVA3).zepType == 3);

// The platform of a card that has no GENPLATTYPE, from its platform type.
PlatformRead platformFromType() {
  const auto read = zep::runtime::readObject<255>(zep::cfg::kZepType.group, zep::cfg::kZepType.object);
  if (!read.ok())
    return {false, 0,
            zep::runtime::reportCut(kMessageSize, "%s ERROR: objectIdGet platform type check. RC = %d\n", g_hdr,
                                    read.fwStatus)};
  if (std::strcmp(read.value, kKorva3Type) == 0) return {true, zep::xt::platformRow(CARD_KORVA3).number, 0};
  return {false, 0,
          zep::runtime::reportCut(kMessageSize, "%s ERROR: idstring platform type check. RC = %d\n", g_hdr, 0)};
}

// The text after the last "/", which is "/" itself for a path ending in one.
const char *fileNameOf(const char *path) {
  const char *slash = std::strrchr(path, '/');
  if (slash == nullptr) return path;
  return slash[1] == '\0' ? slash : slash + 1;
}

}  // namespace

PlatformNumber readPlatformNumber() {
  const auto value = zep::runtime::readObject<80>(zep::cfg::kPlatformType.group, zep::cfg::kPlatformType.object);
  PlatformNumber read;
  read.status = value.status;
  read.fwStatus = value.fwStatus;
  read.number = static_cast<long>(std::strtoul(value.value, nullptr, 0));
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
    return zep::runtime::reportCut(kMessageSize, "%s ERROR: This platform requires \"%s\" filename.\n", g_hdr,
                                   required);
  }
  return 0;
}

}  // namespace zep::fwupdate

extern "C" int verifyFwupdFilename(const char *path) {
  if (path == nullptr || pLibzep == nullptr) return SPADM_FAILURE;
  return zep::fwupdate::verifyImageName(path);
}
