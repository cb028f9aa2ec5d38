// Whole-second waits (firmware update polling, CSR generation, self test)
// that a signal must not cut short.
#include <unistd.h>

#include <cerrno>

#include "zep/zepctlxt_runtime.h"

extern "C" int spadm_delay(int seconds) {
  if (seconds < 0) return SPADM_DELAY_NEGATIVE;
  auto left = static_cast<unsigned int>(seconds);
  while (left > 0) {
    errno = 0;
    const unsigned int unslept = ::sleep(left);
    const bool cutShort = unslept != 0 || errno == EINTR;
    if (!cutShort) break;
    // sleep() counts what is left in whole seconds, dropping the fraction
    // (a wait cut short with less than a second to go reports 0): owe one more
    // second rather than end early.
    left = unslept + 1;
  }
  return 0;
}
