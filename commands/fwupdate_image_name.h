// SPDX-License-Identifier: Apache-2.0
// Platform numbers and the image names that go with them.
#pragma once

#include "commands/fwupdate_request.h"

namespace zep::fwupdate {

// A read of the card's platform number (GENPLATTYPE).
struct PlatformNumber {
  int status = 0;
  int fwStatus = 0;
  long number = 0;
  [[nodiscard]] bool ok() const { return status == 0 && fwStatus == 0; }
};

struct PlatformRead {
  bool ok = false;
  long number = 0;
  int status = 0;  // when not ok: the status to end with, already reported
};

PlatformNumber readPlatformNumber();

// The image name of `platform` in filenameTbl, or null.
const char *imageNameFor(long platform);

[[nodiscard]] int verifyImageName(const char *path);

}  // namespace zep::fwupdate
