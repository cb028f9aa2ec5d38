// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/refusal_log.h"

namespace zep::zepd {
namespace {

constexpr char kOthers[] = "(other addresses)";

}  // namespace

void RefusalLog::note(const std::string& address, const std::string& reason, std::int64_t nowMs) {
  flush(nowMs);
  const bool known = entries_.count(address) != 0;
  const std::string& key = known || entries_.size() < maxAddresses_ ? address : kOthers;
  auto [it, fresh] = entries_.try_emplace(key);
  Entry& entry = it->second;
  entry.reason = reason;
  if (!fresh) {
    ++entry.more;
    return;
  }
  entry.sinceMs = nowMs;
  sink_(key + " refused: " + reason);
}

void RefusalLog::flush(std::int64_t nowMs) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (nowMs - it->second.sinceMs < intervalMs_) {
      ++it;
      continue;
    }
    if (it->second.more > 0) report(it->first, it->second);
    it = entries_.erase(it);
  }
}

void RefusalLog::report(const std::string& address, const Entry& entry) {
  sink_(address + " refused " + std::to_string(entry.more) + " more time" + (entry.more == 1 ? "" : "s") + " in " +
        std::to_string(intervalMs_ / 1000) + " s, last: " + entry.reason);
}

}  // namespace zep::zepd
