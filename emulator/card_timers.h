// SPDX-License-Identifier: Apache-2.0
// What happens on the card by itself as time passes: a firmware update that
// runs to its end, a running reset that keeps every caller out, delayed
// server power actions coming due, sensors crossing their thresholds. The
// card asks here before each operation.
#pragma once

#include <cstdint>
#include <string_view>

#include "emulator/platform.h"
#include "emulator/sql.h"

namespace zep::emu {

// 0 when `operation` (a transport operation name) may go ahead at `now`,
// else the library status it fails with. Opening the transport always goes
// ahead, so a caller learns of a reset from its first request.
[[nodiscard]] int cardTimers(Database &db, const PlatformProfile &platform, std::string_view operation,
                             std::int64_t now);

// True when nothing is waiting on the card's clock at `now` (no delayed power
// action, no reset scheduled or running, no sensor judgement to write), so
// cardTimers has nothing to do: a read only, asked before an operation takes
// the write lock.
[[nodiscard]] bool timersIdle(Database &db, std::int64_t now);

}  // namespace zep::emu
