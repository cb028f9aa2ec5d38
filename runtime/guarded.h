// SPDX-License-Identifier: Apache-2.0
// Where C++ meets an exported C entry point: nothing may unwind into the
// caller, which is C (the host, a handler table, a test harness). Every
// exported routine that builds strings or containers runs its body through
// guarded(); what a failed body gives instead is the routine's own answer.
#pragma once

#include "zep/zepctlxt.h"

namespace zep::runtime {

// Runs `body`; should it throw (in practice: run out of memory), returns what
// `onFailure` gives instead.
template <typename Body, typename OnFailure>
auto guarded(Body &&body, OnFailure &&onFailure) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return onFailure();
  }
}

// The answers most handlers give when their body fails.
struct Failure {
  // The failure status and no text.
  static int silent() noexcept { return SPADM_FAILURE; }
  // "ERROR: out of memory" at level 2, then the failure status.
  static int outOfMemory() noexcept {
    spadm_msg(SPADM_MSG_ERR, "ERROR: out of memory\n");
    return SPADM_FAILURE;
  }
};

// A subcommand handler that ends with the failure status and no text.
template <typename Body>
int guarded(Body &&body) noexcept {
  return guarded(static_cast<Body &&>(body), Failure::silent);
}

}  // namespace zep::runtime
