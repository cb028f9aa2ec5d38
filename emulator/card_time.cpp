#include "emulator/card_time.h"

#include <ctime>

namespace zep::emu {

std::int64_t hostClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace zep::emu
