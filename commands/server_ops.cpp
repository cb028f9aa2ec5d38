// SPDX-License-Identifier: Apache-2.0
// The small switches around the managed server: power actions, the saved
// crash screen, the sensor readings and the retired remote console switch.
#include <cstring>
#include <string>

#include "commands/ops_exchange.h"
#include "runtime/guarded.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_ops.h"
#include "zep/zepctlxt_runtime.h"

namespace {

// The client identifier names this tool build and, when asked, a caller tag;
// it stays within the 20-byte field the firmware reads.
constexpr size_t kClientIdMax = 19;

std::string clientId(int argc, char **argv, bool &ok) {
  char id[20] = "";
  spadm_getuid(id);
  std::string text(id, strnlen(id, kClientIdMax));
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "i:")) != -1;) {
    if (c != 'i') {
      ok = false;
      return text;
    }
    // Room for the "_" and at least one character of the value.
    if (text.size() + 2 > kClientIdMax) continue;
    text += '_';
    text.append(optarg, strnlen(optarg, kClientIdMax - text.size()));
  }
  ok = true;
  return text;
}

[[nodiscard]] int clearasrscreen(int argc, char **argv) {
  bool ok = false;
  std::string id = clientId(argc, argv, ok);
  if (!ok) return SPADM_FAILURE;
  std::string line = "clearasr  -i " + id;
  return zep::ops::sendAndShow(line.c_str());
}

[[nodiscard]] int getsensors(int argc, char **argv) {
  const zep::runtime::CommandLine line = zep::ops::joinAs("getk3sensors", argc, argv);
  if (line.overflowed()) {
    return zep::runtime::report("%s ERROR: the sensor options do not fit a command line of 255 characters.\n", g_hdr);
  }
  return zep::ops::sendAndShow(line.c_str());
}

[[nodiscard]] int serveraction(int argc, char **argv) {
  char text[SPADM_CMD_LEN];
  if ((card_type & (CARD_KORVA4 | CARD_PELO_MC)) == 0 && verifyZepFwVer("2.0") != 0) {
    boundedFormat(text, sizeof text, "%s ERROR: This command requires firmware version >= 2.0\n", g_hdr);
    return zep::ops::reportFailure(text);
  }
  if (card_type & CARD_KORVA4) {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "gracepowerdown") == 0) {
        return zep::ops::reportFailure("ERROR: 'gracepowerdown' is not valid on the target ZEP configuration.\n");
      }
    }
  }
  return spadm_sendcommand(argc, argv);
}

}  // namespace

extern "C" int spadm_cmd_clearasrscreen(int argc, char **argv) {
  return zep::runtime::guarded([&] { return clearasrscreen(argc, argv); });
}

extern "C" int spadm_cmd_getsensors(int argc, char **argv) {
  return zep::runtime::guarded([&] { return getsensors(argc, argv); });
}

extern "C" int spadm_cmd_serveraction(int argc, char **argv) {
  return zep::runtime::guarded([&] { return serveraction(argc, argv); });
}

extern "C" int spadm_cmd_en_dis_rem(int, char **) {
  return zep::runtime::report("%s ERROR: allowEnDisRem is NOT supported on this OS.", g_hdr);
}

extern "C" int spadm_cmd_sync_vnc(int, char **) { return 0; }
