// SPDX-License-Identifier: Apache-2.0
// The local transport: the emulated card run in-process on the state
// directory named by ZEP_LOCAL_STATE (default /var/lib/zep/local).
#pragma once

#include <string>

#include "emulator/card.h"

namespace zep::lib {

inline constexpr const char *kDefaultLocalState = "/var/lib/zep/local";

std::string localStateDirectory();

// Opens the card; on a failure one line on standard error names the state
// directory and what is wrong with it.
[[nodiscard]] int openLocalCard();
// What the line says: the card's reason for `directory`, in short.
std::string localCardProblem(const std::string &directory, const std::string &reason);
void closeLocalCard();
// The open card, or null before tpOpen / after tpClose.
emu::Card *localCard();

}  // namespace zep::lib
