// The card of a state directory behind zepd's CardPort.
#pragma once

#include <memory>

#include "emulator/card.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/card_port.h"

namespace zep::zepd {

std::unique_ptr<CardPort> emulatedCardPort(emu::Card& card, CardDb& db);

}  // namespace zep::zepd
