// The local transport: the emulated card run in-process on the state
// directory named by ZEP_LOCAL_STATE (default /var/lib/zep/local).
#pragma once

#include <string>

#include "emulator/card.h"

namespace zep::lib {

inline constexpr const char *kDefaultLocalState = "/var/lib/zep/local";

std::string localStateDirectory();

int openLocalCard();
void closeLocalCard();
// The open card, or null before tpOpen / after tpClose.
emu::Card *localCard();

}  // namespace zep::lib
