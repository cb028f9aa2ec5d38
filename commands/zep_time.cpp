// SPDX-License-Identifier: Apache-2.0
// setzeptime and getzeptime: the card's clock through the firmware's "setgmt"
// and "getgmt" commands.
#include <cstdint>
#include <cstring>

#include "commands/ops_exchange.h"
#include "runtime/command_line.h"
#include "runtime/guarded.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_runtime.h"

namespace {

// Platform type 4 takes the command forms without "-R".
constexpr int kPlainFormType = 4;

struct TimeModes {
  bool hostTime = false;
  bool givenValues = false;
};

[[nodiscard]] bool scanModes(int argc, char **argv, TimeModes &modes) {
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "su:d:o:")) != -1;) {
    switch (c) {
      case 's': modes.hostTime = true; break;
      case 'u':
      case 'd':
      case 'o': modes.givenValues = true; break;
      default: return false;
    }
  }
  return true;
}

[[nodiscard]] int hostTimeLine(int pfType, char line[SPADM_CMD_LEN]) {
  char text[SPADM_CMD_LEN];
  if (pLibzep == nullptr || pLibzep->GetOsTime == nullptr) {
    boundedFormat(text, sizeof text, "%s ERROR: GetOsTime function invalid for current OS\n", g_hdr);
    return zep::ops::reportFailure(text);
  }
  int32_t utcTime = 0;
  int32_t offset = 0;
  if (int rc = pLibzep->GetOsTime(&utcTime, &offset); rc != 0) {
    boundedFormat(text, sizeof text, "%s ERROR: getting time from OS RC=%d\n", g_hdr, rc);
    return zep::ops::reportFailure(text);
  }
  boundedFormat(line, SPADM_CMD_LEN, pfType == kPlainFormType ? "setgmt -u %d -o %d" : "setgmt -R -u %d -o %d",
                static_cast<int>(utcTime), static_cast<int>(offset));
  return 0;
}

// The values as typed go to the firmware; the "-R" form adds its flag last,
// and a line that no longer fits becomes the overflow marker like any other.
void givenValuesLine(int argc, char **argv, int pfType, char line[SPADM_CMD_LEN]) {
  zep::runtime::CommandLine joined = zep::ops::joinAs("setgmt", argc, argv);
  if (pfType != kPlainFormType) joined.append(" -R");
  joined.copyTo(line);
}

[[nodiscard]] int setzeptime(int argc, char **argv) {
  TimeModes modes;
  if (!scanModes(argc, argv, modes)) return SPADM_FAILURE;
  int pfType = 0;
  if (GetZepPFType(&pfType) != 0) return SPADM_FAILURE;
  if (modes.hostTime == modes.givenValues) {
    return zep::runtime::report("%s ERROR: only one option allowed to set -s | -u | -d\n", g_hdr);
  }
  char line[SPADM_CMD_LEN];
  if (modes.hostTime) {
    if (int rc = hostTimeLine(pfType, line); rc != 0) return rc;
  } else {
    givenValuesLine(argc, argv, pfType, line);
  }
  return zep::ops::sendAndShow(line);
}

}  // namespace

extern "C" int spadm_cmd_setzeptime(int argc, char **argv) {
  return zep::runtime::guarded([&] { return setzeptime(argc, argv); });
}

extern "C" int spadm_cmd_getzeptime(int argc, char **argv) {
  return zep::runtime::guarded([&] { return zep::ops::sendAndShow(zep::ops::joinAs("getgmt", argc, argv).c_str()); });
}
