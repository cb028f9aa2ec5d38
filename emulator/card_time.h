// SPDX-License-Identifier: Apache-2.0
// The card's one clock. Every operation reads it once and hands the time to
// whatever it runs (FwContext::now for a firmware command): fault rules,
// timers, resets, firmware updates, sensors, log stamps and the host time
// all agree.
//
// The card's time is the host's clock plus an offset kept in the card's
// state, so that tests and users rehearsing alerts move a card's time
// without waiting ("zepd clock"); every process that has the card open sees
// a new offset at its next operation, as it is read with each one. The host's
// clock is read here and nowhere else in the emulator; Card::setClock
// replaces it for tests.
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/sql.h"

namespace zep::emu {

// The latest card time the card keeps: the end of the year 9999.
inline constexpr std::int64_t kLatestCardTime = 253402300799;
// How far the offset may move the card's time from the host's: 200 years.
inline constexpr std::int64_t kLongestClockOffset = 200LL * 366 * 86400;

// Seconds since the epoch by the host's clock.
std::int64_t hostClock();

// The offset of the card's time from the host's clock, in seconds (0 when
// never set).
std::int64_t clockOffset(Database &db);
// False (and nothing stored) when the offset is beyond kLongestClockOffset.
bool setClockOffset(Database &db, std::int64_t offset);

// The card's time when the host's clock reads `hostNow`, kept within 0 and
// kLatestCardTime.
std::int64_t cardTime(Database &db, std::int64_t hostNow);
inline std::int64_t cardTime(Database &db) { return cardTime(db, hostClock()); }

}  // namespace zep::emu
