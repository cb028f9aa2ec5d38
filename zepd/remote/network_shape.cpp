// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/network_shape.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace zep::zepd {
namespace {

std::minstd_rand& generator() {
  thread_local std::minstd_rand random{std::random_device{}()};
  return random;
}

// A wait cut into short slices, so a stopping server is not held up by it.
bool pause(std::int64_t ms, const std::atomic<int>& stop) {
  constexpr std::int64_t kSliceMs = 50;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (stop) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kSliceMs)));
  }
}

bool paceBytes(std::int64_t rate, std::size_t bytes, const std::atomic<int>& stop) {
  if (rate <= 0) return true;
  return pause(static_cast<std::int64_t>(bytes) * 1000 / rate, stop);
}

}  // namespace

bool NetworkShape::shaped() const { return latencyMs > 0 || jitterMs > 0 || dropPerMillion > 0 || bytesPerSecond > 0; }

bool NetworkShape::beforeReply(bool fileData, std::size_t bytes, const std::atomic<int>& stop) const {
  if (const int drop = dropPerMillion; drop > 0) {
    if (std::uniform_int_distribution<int>(0, 999'999)(generator()) < drop) return false;
  }
  if (fileData) return paceBytes(bytesPerSecond, bytes, stop);
  std::int64_t delay = latencyMs;
  if (const int jitter = jitterMs; jitter > 0) delay += std::uniform_int_distribution<int>(0, jitter)(generator());
  return delay <= 0 || pause(delay, stop);
}

bool NetworkShape::afterFileData(std::size_t bytes, const std::atomic<int>& stop) const {
  return paceBytes(bytesPerSecond, bytes, stop);
}

}  // namespace zep::zepd
