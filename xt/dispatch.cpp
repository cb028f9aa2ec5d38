// SPDX-License-Identifier: Apache-2.0
// Finding the subcommand's slot and running its handler; words the table does
// not hold may still be public commands of the firmware itself.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "runtime/report.h"
#include "zep/zepctlxt.h"

namespace {

// The refusal of options has always been built in 160 bytes.
constexpr std::size_t kRefusalSize = 160;

[[nodiscard]] bool offeredHere(const SpadmCmdRow &head) { return card_type == 0 || (card_type & head.cardMask) != 0; }

[[nodiscard]] bool hasOptionRows(const SpadmCmdRow *slot) { return slot[1].name != nullptr; }

}  // namespace

extern "C" int cmdTableKnownCommand(const char *name) {
  if (name == nullptr || *name == '\0') return 1;
  for (int s = 0; s < SPADM_CMD_SLOTS && spadm_cmdtable[s][0].name != nullptr; ++s) {
    if (std::strcmp(spadm_cmdtable[s][0].name, name) == 0) return 1;
  }
  return 0;
}

extern "C" int spadm_dispatch(int argc, char **argv) {
  char *word = argv[0];
  for (int s = 0; s < SPADM_CMD_SLOTS && spadm_cmdtable[s][0].name != nullptr; ++s) {
    const SpadmCmdRow *slot = spadm_cmdtable[s];
    const bool matches = strcasecmp(slot[0].name, word) == 0;
    if (!offeredHere(slot[0])) {
      if (matches) return zep::runtime::report("ERROR: command is not supported on the target ZEP\n");
      continue;
    }
    if (!matches) continue;
    // The word differs from the table's name only in case.
    std::memcpy(word, slot[0].name, std::strlen(slot[0].name));
    std::snprintf(g_hdr_str, sizeof g_hdr_str, "%s %s:", "zepctl", slot[0].name);
    if (argc >= 2 && !hasOptionRows(slot)) {
      return zep::runtime::reportCut(kRefusalSize, "%s ERROR: The specified subcommand does not accept options\n",
                                     g_hdr);
    }
    return slot[0].handler(argc, argv);
  }
  if (spadmCheckFirmwarePublicCommand(word) == 0) {
    return zep::runtime::report("ERROR: the command that was entered is not valid\n");
  }
  return spadm_sendcommand(argc, argv);
}
