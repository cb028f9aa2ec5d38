// SPDX-License-Identifier: Apache-2.0
#include "xt/help_text.h"

#include "xt/platform_table.h"

namespace zep::xt {
namespace {

// Turns the subcommand table into help text and row lists without printing or keeping state, so
// the calls can come in any order. Row 0 of a slot is the subcommand itself and the rows after it
// are its options, hence the minus one here. Limit notes compare the head row's mask with the
// labelled platforms.
constexpr int kMaxOptionRows = SPADM_CMD_ROWS - 1;
constexpr int kEveryPlatform = CARD_ALL;

// The platforms a limit note can name are the rows with a label, in the
// table's order; a row without one is never named.
template <class Visit>
void forEachLabel(Visit visit) {
  for (const PlatformRow &row : kPlatforms)
    if (row.label != nullptr) visit(row);
}

std::string joinLabels(int mask, bool wantSet) {
  std::string joined;
  forEachLabel([&](const PlatformRow &p) {
    if (((mask & p.bit) != 0) != wantSet) return;
    if (!joined.empty()) joined += ", ";
    joined += p.label;
  });
  return joined;
}

[[nodiscard]] bool nonEmpty(const char *text) { return text != nullptr && *text != '\0'; }

}  // namespace

std::vector<const SpadmCmdRow *> shownOptions(const SpadmCmdRow *slot, int cardType) {
  std::vector<const SpadmCmdRow *> rows;
  // The bound is tested before the name, so a slot with every row filled needs no nameless end
  // row.
  for (int r = 1; r <= kMaxOptionRows && slot[r].name != nullptr; ++r) {
    if (cardType != 0 && (slot[r].cardMask & cardType) == 0) continue;
    rows.push_back(&slot[r]);
  }
  return rows;
}

std::string usagePiece(const SpadmCmdRow &option) {
  std::string piece;
  // A positional argument has an empty name, not a null one, which would have ended the slot's
  // rows.
  const bool bracketed = nonEmpty(option.name);
  if (bracketed) piece = std::string("[") + option.name;
  if (nonEmpty(option.argText)) piece += option.argText;
  if (bracketed) piece += "] ";
  return piece;
}

std::string usageStart(const SpadmCmdRow *slot) { return std::string("zepctl ") + slot[0].name + " "; }

std::string_view optionLabel(const SpadmCmdRow &option) {
  if (nonEmpty(option.name)) return option.name;
  if (nonEmpty(option.argText)) return option.argText;
  return {};
}

std::string namePadding(std::string_view name) {
  // Comparing first keeps the unsigned subtraction from wrapping on names over 16 characters;
  // "getconfig" gets 7 blanks.
  return name.size() < kHelpNameField ? std::string(kHelpNameField - name.size(), ' ') : std::string();
}

LimitNote limitNote(int cardMask, int indent) {
  if (cardMask == kEveryPlatform) return {LimitNote::None, {}};
  int set = 0;
  forEachLabel([&](const PlatformRow &p) { set += (cardMask & p.bit) != 0; });
  const std::string under(kHelpNoteIndent, ' ');
  // Only this short form heeds `indent`; the longer note below is always indented.
  if (set == 1 || set == 2) {
    return {LimitNote::Note, (indent == 1 ? under : std::string()) + "(" + joinLabels(cardMask, true) + " only)\n"};
  }
  const std::string clear = joinLabels(cardMask, false);
  // Mask 0x5f lands here: it has every labelled platform, so `clear` is empty, yet it is not
  // CARD_ALL. Mask 0xffbf counts four and names Korva 4.
  if (set == 0 || clear.empty()) {
    return {LimitNote::Unknown, "ERROR: Unknown card limitation in command table\n"};
  }
  return {LimitNote::Note, under + "(not valid on " + clear + ")\n"};
}

std::vector<const SpadmCmdRow *> tableSlots() {
  std::vector<const SpadmCmdRow *> slots;
  for (int s = 0; s < SPADM_CMD_SLOTS && spadm_cmdtable[s][0].name != nullptr; ++s) {
    slots.push_back(spadm_cmdtable[s]);
  }
  return slots;
}

}  // namespace zep::xt
