// SPDX-License-Identifier: Apache-2.0
// The card's clock and the managed server's identity as the tool hands them
// over. The clock is kept as an offset from the host's clock, so it runs on
// by itself between invocations; its UTC offset (minutes east of UTC) says
// how local card time is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "emulator/sql.h"

namespace zep::emu {

struct CardClock {
  std::int64_t utc = 0;   // seconds since the epoch
  int offsetMinutes = 0;  // local time = utc + offsetMinutes * 60
};

// The card's time when the host's clock reads `hostNow`.
CardClock cardClock(Database &db, std::int64_t hostNow);
// Sets the card's time (and, when given, its UTC offset) as of `hostNow`.
void setCardClock(Database &db, std::int64_t utc, std::optional<int> offsetMinutes, std::int64_t hostNow);
// The time host parameter as the library hands it over: "<utc> <offset>",
// decimal. False when the text is not two such numbers.
[[nodiscard]] bool setCardClockFromHost(Database &db, std::string_view value, std::int64_t hostNow);

}  // namespace zep::emu
