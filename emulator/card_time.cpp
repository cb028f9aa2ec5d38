// SPDX-License-Identifier: Apache-2.0
#include "emulator/card_time.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "emulator/card_state.h"
#include "emulator/fw_values.h"

namespace zep::emu {

namespace {

// Derives the card's time from the host's clock and an offset kept as a setting.
constexpr std::string_view kOffsetKey = "clock.offset";

}  // namespace

std::int64_t hostClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t clockOffset(Database &db) {
  const auto offset = wholeNumber(setting(db, kOffsetKey, "0"));
  // A stored offset that is unreadable or out of range counts as none.
  if (!offset || *offset < -kLongestClockOffset || *offset > kLongestClockOffset) return 0;
  return *offset;
}

bool setClockOffset(Database &db, std::int64_t offset) {
  if (offset < -kLongestClockOffset || offset > kLongestClockOffset) return false;
  setSetting(db, kOffsetKey, std::to_string(offset));
  return true;
}

std::int64_t cardTime(Database &db, std::int64_t hostNow) {
  // Clamped after adding: a host time of 100 with an offset of -500 gives 0, not -400.
  return std::clamp<std::int64_t>(hostNow + clockOffset(db), 0, kLatestCardTime);
}

}  // namespace zep::emu
