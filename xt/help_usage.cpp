// SPDX-License-Identifier: Apache-2.0
// A subcommand's usage block: the usage line built from its option rows,
// wrapped to the terminal's width, and one line per described option.
#include <cstring>
#include <string>

#include "runtime/guarded.h"
#include "xt/help_print.h"
#include "xt/help_text.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::xt::helpPrint;

// Prints a subcommand's usage block, found by slot or by name, and its platform limit note. The
// lookup by name hands over to the one by slot, which prints the heading, the usage line and then
// the descriptions. Both lists are filtered by card_type, so an option hidden on the detected
// platform is missing from each.
[[nodiscard]] bool validSlot(int slot) { return slot >= 0 && slot < SPADM_CMD_SLOTS; }

void printUsageLine(const SpadmCmdRow *slot) {
  const std::string start = zep::xt::usageStart(slot);
  const size_t indent = start.size();
  size_t column = indent;
  bool printedAny = false;
  for (const SpadmCmdRow *option : zep::xt::shownOptions(slot, card_type)) {
    std::string piece = zep::xt::usagePiece(*option);
    column += piece.size();
    // After "zepctl getconfig " the indent is 17. With the column at 60, a piece of 15 would reach
    // 75, past 69, so it moves to a new line and the column becomes 32.
    if (column > zep::xt::kUsageWidth) {
      piece = "\n" + std::string(indent, ' ') + piece;
      // Measured afresh because `piece` now also holds the line break and the indent.
      column = indent + zep::xt::usagePiece(*option).size();
    }
    helpPrint(SPADM_MSG_OUT, printedAny ? piece : start + piece);
    printedAny = true;
  }
  if (!printedAny) {
    helpPrint(SPADM_MSG_OUT, start);
    helpPrint(SPADM_MSG_ERR, "\n");
  } else {
    helpPrint(SPADM_MSG_ERR, "\n\n");
  }
}

void printOptionDescriptions(const SpadmCmdRow *slot) {
  for (const SpadmCmdRow *option : zep::xt::shownOptions(slot, card_type)) {
    const auto label = zep::xt::optionLabel(*option);
    // An option skipped here for want of a description still stands in the usage line.
    if (label.empty() || option->description == nullptr || *option->description == '\0') continue;
    helpPrint(SPADM_MSG_OUT, " " + std::string(label) + " : " + option->description + "\n");
  }
}

}  // namespace

// Returns 1 only when a real note was printed. An unknown limitation prints its error text but
// returns 0, as do a mask for every platform and a slot out of range.
extern "C" int DisplayKorvaCommandLimitations(int slot, int indent) {
  if (!validSlot(slot)) return 0;
  return zep::runtime::guarded(
      [&] {
        const auto note = zep::xt::limitNote(spadm_cmdtable[slot][0].cardMask, indent);
        if (note.kind == zep::xt::LimitNote::None) return 0;
        helpPrint(SPADM_MSG_OUT, note.text);
        return note.kind == zep::xt::LimitNote::Note ? 1 : 0;
      },
      [] { return 0; });
}

extern "C" void DisplayCommandUsageByIndex(int slot) {
  if (!validSlot(slot) || spadm_cmdtable[slot][0].name == nullptr) return;
  zep::runtime::guarded(
      [&] {
        helpPrint(SPADM_MSG_OUT, "\nUsage:\n\n");
        printUsageLine(spadm_cmdtable[slot]);
        printOptionDescriptions(spadm_cmdtable[slot]);
        return 0;
      },
      [] { return 0; });
}

extern "C" void DisplayCommandUsage(const char *name) {
  if (name == nullptr) return;
  // Names must match exactly, case included; a name not in the table prints nothing.
  for (int s = 0; s < SPADM_CMD_SLOTS && spadm_cmdtable[s][0].name != nullptr; ++s) {
    if (std::strcmp(spadm_cmdtable[s][0].name, name) == 0) {
      DisplayCommandUsageByIndex(s);
      return;
    }
  }
}
