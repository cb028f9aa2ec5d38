// SPDX-License-Identifier: Apache-2.0
// Card resets: while one runs the card answers nothing (every call but the
// opening of the transport gets ZEP_ST_RESETTING). How long a reset takes is
// the setting "reset.window_seconds" of the card's state.
#pragma once

#include <cstdint>
#include <string_view>

#include "emulator/sql.h"

namespace zep::emu {

inline constexpr std::string_view kResetWindowKey = "reset.window_seconds";
inline constexpr std::int64_t kDefaultResetSeconds = 8;

// Schedules a reset `delay` seconds after `now`; `what` goes to the ZEP log.
void scheduleReset(Database &db, std::int64_t now, std::int64_t delay, std::string_view what);

// Whether a reset is running at `now`. The first look after one has ended
// logs its completion.
[[nodiscard]] bool resetRunning(Database &db, std::int64_t now);

}  // namespace zep::emu
