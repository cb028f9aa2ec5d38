// SPDX-License-Identifier: Apache-2.0
// A rehearsed network between a card and its clients: a delay added to
// every reply, connections cut in the middle of an exchange, and a cap on
// the rate of file data. zepd serve --fleet sets it per card; it can be
// changed while connections use it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zep::zepd {

struct NetworkShape {
  std::atomic<int> latencyMs{0};
  std::atomic<int> jitterMs{0};                 // up to this much more, at random, per reply
  std::atomic<int> dropPerMillion{0};           // the chance that a reply is never sent and the connection cut
  std::atomic<std::int64_t> bytesPerSecond{0};  // of file data either way; 0 for no cap

  // Before a reply frame goes out: waits for its delay (file data for its
  // share of the rate, any other reply for the latency). False when the
  // connection is to be cut instead, or `stop` was set while waiting.
  bool beforeReply(bool fileData, std::size_t bytes, const std::atomic<int>& stop) const;
  // After a piece of file data came in: waits for its share of the rate.
  bool afterFileData(std::size_t bytes, const std::atomic<int>& stop) const;
  bool shaped() const;
};

}  // namespace zep::zepd
