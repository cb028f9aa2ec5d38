// The card's one clock. Every operation reads it once and hands the time to
// whatever it runs (FwContext::now for a firmware command): fault rules,
// timers, resets, firmware updates, log stamps and the host time all agree.
// The host's clock is read here and nowhere else in the emulator; Card's
// setClock replaces it for tests.
#pragma once

#include <cstdint>

namespace zep::emu {

// Seconds since the epoch by the host's clock.
std::int64_t hostClock();

}  // namespace zep::emu
