// SPDX-License-Identifier: Apache-2.0
#include "libzep/stats.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zep::lib::stats {
namespace {

constexpr auto kCounters = static_cast<std::size_t>(Counter::kCount);

// Labels in the order of Counter.
constexpr std::array<const char *, kCounters> kLabels = {
    "commands", "reads", "writes", "files", "handshakes", "logins", "round_trips", "cached",
};

// One invocation at a time runs in a process; no locking.
std::array<long, kCounters> g_counts{};

bool enabled() {
  const char *value = std::getenv("ZEP_STATS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

void count(Counter which) noexcept { ++g_counts[static_cast<std::size_t>(which)]; }

void report() noexcept {
  long any = 0;
  for (long n : g_counts) any += n;
  if (any != 0 && enabled()) {
    const long exchanges = g_counts[0] + g_counts[1] + g_counts[2] + g_counts[3];
    std::fprintf(stderr, "zep stats: exchanges=%ld", exchanges);
    for (std::size_t i = 0; i < kCounters; ++i) std::fprintf(stderr, " %s=%ld", kLabels[i], g_counts[i]);
    std::fputc('\n', stderr);
  }
  g_counts.fill(0);
}

}  // namespace zep::lib::stats
