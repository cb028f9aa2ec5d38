// SPDX-License-Identifier: Apache-2.0
// Whole-second waits (firmware update polling, CSR generation, self test)
// that a signal must not cut short.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "zep/zepctlxt_runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole seconds, rounded up, until `deadline`; 0 once it has passed.
unsigned int secondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<unsigned int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

}  // namespace

extern "C" int spadm_delay(int seconds) {
  if (seconds < 0) return SPADM_DELAY_NEGATIVE;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  auto left = static_cast<unsigned int>(seconds);
  while (left > 0) {
    errno = 0;
    const unsigned int unslept = ::sleep(left);
    const bool cutShort = unslept != 0 || errno == EINTR;
    if (!cutShort) break;
    // sleep() counts what is left in whole seconds, dropping the fraction
    // (a wait cut short with less than a second to go reports 0): owe one more
    // second rather than end early. The clock caps what is owed, so signals
    // that keep coming faster than a second cannot hold the wait open.
    left = std::min(unslept + 1, secondsUntil(deadline));
  }
  return 0;
}
