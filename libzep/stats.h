// SPDX-License-Identifier: Apache-2.0
// Counters of what one invocation asks of the card, for benchmarks and
// regression checks: with ZEP_STATS=1 in the environment, tpClose prints
// them on standard error and starts again from zero. A round trip is a wait
// for the card after something was sent (TCP and TLS set-up not counted);
// a cached read is an identity read answered from the connection's copy.
#pragma once

namespace zep::lib::stats {

enum class Counter {
  kCommand,
  kObjectRead,
  kObjectWrite,
  kFileTransfer,
  kTlsHandshake,
  kLogin,
  kRoundTrip,
  kCachedRead,
  kCount
};

void count(Counter which) noexcept;
// Prints the counters when ZEP_STATS=1 (and anything was counted), then
// clears them.
void report() noexcept;

}  // namespace zep::lib::stats
