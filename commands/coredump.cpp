// SPDX-License-Identifier: Apache-2.0
// coredump: the last core dump the card saved, printed piece after piece.
#include <cstdint>
#include <cstdlib>

#include "commands/log_paging.h"
#include "runtime/guarded.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_runtime.h"

namespace {

constexpr char kMarker[] = "NEXTRECORD=";

[[nodiscard]] int coredump() {
  char line[SPADM_CMD_LEN];
  char reply[SPADM_REPLY_LEN];
  uint32_t offset = 0;
  for (;;) {
    boundedFormat(line, sizeof line, "coredump  0x%x ", offset);
    int status = 0;
    if (!zep::logs::exchange(line, reply, status)) return status;
    char *marker = strsearch(reply, kMarker);
    if (marker == nullptr) return spadm_cmd_exit_msg(0, reply);
    *marker = '\0';
    offset = static_cast<uint32_t>(std::strtoul(marker + sizeof kMarker - 1, nullptr, 16));
    spadm_msg(SPADM_MSG_OUT, reply);
    if (offset == 0) return 0;
  }
}

}  // namespace

extern "C" int spadm_cmd_coredump(int, char **) {
  return zep::runtime::guarded([&] { return coredump(); });
}
