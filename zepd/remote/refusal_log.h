// SPDX-License-Identifier: Apache-2.0
// The log of refused connections: the first refusal of an address in an
// interval is logged at once, the others are counted and logged as one
// line when the interval is over, so a flood of refusals is a line per
// address per interval. The addresses kept are bounded; refusals beyond
// them share one line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zep::zepd {

class RefusalLog {
 public:
  using Sink = std::function<void(const std::string&)>;
  RefusalLog(Sink sink, std::int64_t intervalMs = 10000, std::size_t maxAddresses = 1024)
      : sink_(std::move(sink)), intervalMs_(intervalMs), maxAddresses_(maxAddresses) {}

  // A refusal of `address` for `reason` at `nowMs` (steady clock).
  void note(const std::string& address, const std::string& reason, std::int64_t nowMs);
  // Logs the counts of intervals that are over and forgets their addresses.
  void flush(std::int64_t nowMs);

 private:
  struct Entry {
    std::int64_t sinceMs = 0;  // when the interval began (its first refusal was logged)
    long more = 0;             // refusals since, not logged yet
    std::string reason;        // the last one's
  };
  void report(const std::string& address, const Entry& entry);

  Sink sink_;
  const std::int64_t intervalMs_;
  const std::size_t maxAddresses_;
  std::map<std::string, Entry> entries_;
};

}  // namespace zep::zepd
