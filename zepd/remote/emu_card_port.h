// SPDX-License-Identifier: Apache-2.0
// The card of a state directory behind zepd's CardPort.
#pragma once

#include <memory>

#include "emulator/card.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/card_port.h"

namespace zep::zepd {

// transportKind: what the card tells remote clients (3 or 4).
std::unique_ptr<CardPort> emulatedCardPort(emu::Card& card, CardDb& db, int transportKind);

}  // namespace zep::zepd
