// SPDX-License-Identifier: Apache-2.0
// The texts the help is made of, built from the subcommand table: usage
// pieces, option description lines and platform limit notes. The help prints
// them; the man page and completion generators read them too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zep/zepctlxt.h"

namespace zep::xt {

// Width of the name field in help listings, and the indent that puts a limit
// note under the description column.
inline constexpr size_t kHelpNameField = 16;
inline constexpr size_t kHelpNoteIndent = 21;
// A usage line is wrapped before its column passes this.
inline constexpr size_t kUsageWidth = 69;

// The option rows of a slot (at most 10, up to the first without a name),
// without those a platform does not show; card type 0 shows them all.
std::vector<const SpadmCmdRow *> shownOptions(const SpadmCmdRow *slot, int cardType);

// "[-f<filename>] " for an option, "<subcmd>" for a positional argument.
std::string usagePiece(const SpadmCmdRow &option);

// "zepctl getconfig ": the start of a slot's usage line.
std::string usageStart(const SpadmCmdRow *slot);

// The word an option's description line is headed by: its name, or for a
// positional argument its placeholder; empty when it has neither.
std::string_view optionLabel(const SpadmCmdRow &option);

// Blanks that fill a name up to the name field.
std::string namePadding(std::string_view name);

struct LimitNote {
  enum Kind { None, Note, Unknown } kind;
  std::string text;
};

// The platform limit note of a head row's mask: nothing for every platform,
// "(Pelo/MC only)" for one or two platforms, "(not valid on Korva 4)" for more.
LimitNote limitNote(int cardMask, int indent);

// The slots of the table in use, in table order.
std::vector<const SpadmCmdRow *> tableSlots();

}  // namespace zep::xt
