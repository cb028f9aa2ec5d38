// SPDX-License-Identifier: Apache-2.0
// The help subcommand: the general help (the table's subcommands, the
// firmware's own commands, the common options and the remote usage) and the
// help for one subcommand.
#include <strings.h>

#include <cstring>
#include <string>

#include "runtime/guarded.h"
#include "xt/help_print.h"
#include "xt/help_text.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::xt::helpPrint;

// Prints either the list of subcommands or the help for one, after spadm_cmd_help has called the
// version command. Without an argument, generalHelp walks the table, adds the firmware's own
// commands if the list is filtered, and ends with these fixed lines. With one, subcommandHelp
// tries the listed table entries and falls back to asking the firmware. Visibility and card_type
// decide what is offered; a card_type of 0 matches any platform.
constexpr const char *kCommonOptions[] = {
    "\nCommand options common to all commands:\n\n",
    " -l <level>     specifies log level for debug\n",
    " -v <level>     specifies verbose level for screen output\n",
    " -L <filename>  specifies a debug logfile for output\n",
    "\nUsage of zepctl commands for remote administration :\n\n",
    " zepctl -r<ZEP IP address> -u<username> -p<password> <ZEP command and options>\n",
    " zepctl -r<ZEP IP address> -i <ZEP command and options>\n",
    "\n With the \"-i\" option, the username and password are entered interactively.\n\n",
};

[[nodiscard]] bool listed(const SpadmCmdRow &head) { return head.visibility == SPADM_VIS_LISTED; }
bool offeredHere(const SpadmCmdRow &head) { return card_type == 0 || (card_type & head.cardMask) != 0; }
// The table is contiguous, so the distance from its first row divided by the rows per slot gives
// the slot: with 20 rows to a slot, row 60 starts slot 3. The pointer must point into
// spadm_cmdtable itself.
[[nodiscard]] int slotIndex(const SpadmCmdRow *slot) {
  return static_cast<int>(slot - spadm_cmdtable[0]) / SPADM_CMD_ROWS;
}

// Messages after the general help name the tool alone, not the subcommand.
void cutHeaderAtBlank() {
  // g_hdr points at this same buffer by default, so once dispatch has written "zepctl help:", the
  // cut leaves "zepctl" for later messages.
  if (char *blank = std::strchr(g_hdr_str, ' ')) *blank = '\0';
}

[[nodiscard]] int generalHelp(bool filtered) {
  cutHeaderAtBlank();
  helpPrint(SPADM_MSG_OUT, "\n");
  for (const SpadmCmdRow *slot : zep::xt::tableSlots()) {
    const SpadmCmdRow &head = slot[0];
    if (!listed(head) || (filtered && !offeredHere(head))) continue;
    helpPrint(SPADM_MSG_OUT,
              std::string(" ") + head.name + zep::xt::namePadding(head.name) + " -- " + head.description + "\n");
    DisplayKorvaCommandLimitations(slotIndex(slot), 1);
  }
  if (filtered) displayCommandExtensions();
  for (const char *piece : kCommonOptions) spadm_msg(SPADM_MSG_OUT, piece);
  return 0;
}

const SpadmCmdRow *listedSlotNamed(const char *word) {
  for (const SpadmCmdRow *slot : zep::xt::tableSlots()) {
    if (listed(slot[0]) && strcasecmp(slot[0].name, word) == 0) return slot;
  }
  return nullptr;
}

[[nodiscard]] int subcommandHelp(const char *word) {
  if (const SpadmCmdRow *slot = listedSlotNamed(word)) {
    const SpadmCmdRow &head = slot[0];
    const std::string line = std::string(head.name) + " -- " + head.description + "\n";
    // The help for "help" itself is shown even where its card mask does not match.
    if (strcasecmp(word, "help") == 0 || offeredHere(head)) {
      helpPrint(SPADM_MSG_OUT, line);
      DisplayKorvaCommandLimitations(slotIndex(slot), 0);
      DisplayCommandUsageByIndex(slotIndex(slot));
      return 0;
    }
    // No return follows this branch: the call still ends in success if the firmware knows the
    // word, and otherwise prints the invalid subcommand error as well.
    helpPrint(SPADM_MSG_FAIL, std::string("\nSpecified subcommand \"") + head.name +
                                  "\" is not supported on the \ntarget KORVA configuration\n");
    DisplayKorvaCommandLimitations(slotIndex(slot), 0);
    helpPrint(SPADM_MSG_FAIL, "\n");
  }
  // Not in the table, hidden, or not offered on this platform: the firmware
  // may still know the word itself.
  if (spadmCheckFirmwarePublicCommand(word) == 1) {
    cmdtableDisplayFirmwareCommandUsage(word);
    return 0;
  }
  helpPrint(SPADM_MSG_ERR, std::string(g_hdr) + " ERROR: invalid subcommand \"" + word + "\"\n");
  return SPADM_FAILURE;
}

}  // namespace

extern "C" int spadm_cmd_help(int argc, char **argv) {
  spadm_cmd_version(argc, argv);
  return zep::runtime::guarded(
      [&] {
        if (argc < 2) {
          // Dispatch passes the subcommand word as argv[0], so a typed "help" arrives with argc 1
          // and gets the list filtered by platform plus the firmware's commands. A call with no
          // words gets the unfiltered table.
          const bool typedHelp = argc == 1 && argv != nullptr && argv[0] != nullptr && strcasecmp(argv[0], "help") == 0;
          return generalHelp(typedHelp);
        }
        return subcommandHelp(argv[1]);
      },
      [] { return SPADM_FAILURE; });
}
