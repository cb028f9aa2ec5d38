// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/serve_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace zep::zepd {

// Shapes the server's log lines and holds back floods of them. The two rate-held entry points each
// ask a LineBudget of their own and write nothing when it refuses; otherwise they first report how
// many lines were held back, if any, then pass the line to logLine, which clips, escapes and
// writes it. A budget lets a line through only when both the caller's bucket and the one shared by
// all callers hold a token.
std::string clipped(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  return std::string(text.substr(0, max)) + "...(" + std::to_string(text.size()) + " bytes)";
}

std::string escapedForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte of 0x80 or above could be negative and
    // index kHex out of range below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      out += "\\x";
      // High half first: byte 0x1b gives kHex[1] and kHex[11], written as \x1b.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

void logLine(const std::string& text) {
  static std::mutex mutex;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // A line never runs on without end, whatever its parts held.
  constexpr std::size_t kMaxLine = 512;
  // Clipping comes first, so the cut cannot split an escape. The limit therefore counts raw bytes:
  // 512 control bytes still become 2048 characters.
  const std::string line = escapedForLog(clipped(text, kMaxLine));
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s zepd: %s\n", stamp, line.c_str());
  std::fflush(stderr);
}

void logUnauthenticated(const std::string& address, const std::string& text) {
  static LineBudget budget;
  long leftOut = 0;
  if (!budget.take(address, LineBudget::Clock::now(), leftOut)) return;
  if (leftOut > 0) {
    logLine(address + ": " + std::to_string(leftOut) +
            " earlier lines of connections not logged in were left out (too many at once)");
  }
  logLine(text);
}

void logSession(int session, const std::string& text) {
  // A session gets 100 lines a second and 5000 at once, all sessions together 5000 and 50000, with
  // 4096 buckets at most.
  static LineBudget budget(LineBudget::Limits{100, 5000, 5000, 50000, 4096});
  long leftOut = 0;
  if (!budget.take(std::to_string(session), LineBudget::Clock::now(), leftOut)) return;
  if (leftOut > 0) {
    logLine("session " + std::to_string(session) + ": " + std::to_string(leftOut) +
            " earlier lines were left out (too many requests at once)");
  }
  logLine(text);
}

LineBudget::LineBudget(const Limits& limits) : limits_(limits) {
  overall_.tokens = limits_.overallBurst;
  overall_.last = Clock::now();
}

void LineBudget::refill(Bucket& b, double rate, double burst, Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - b.last).count();
  // Callers read the clock before take() locks, so `now` can lie behind `last`; the bucket is then
  // left as it is.
  if (seconds > 0) {
    // At 10 a second with a burst of 200, a bucket holding 50 tokens has 80 after three seconds,
    // and stays at 200 however long it rests.
    b.tokens = std::min(burst, b.tokens + seconds * rate);
    b.last = now;
  }
}

// The address's bucket, a full one when it is new. A full table drops the
// buckets that have refilled (as good as new), then the one idle longest;
// their uncounted lines are reported with the next line let through.
LineBudget::Bucket& LineBudget::bucket(const std::string& address, Clock::time_point now) {
  if (auto it = addresses_.find(address); it != addresses_.end()) return it->second;
  if (addresses_.size() >= limits_.maxAddresses) {
    for (auto it = addresses_.begin(); it != addresses_.end();) {
      refill(it->second, limits_.perAddress, limits_.addressBurst, now);
      // A full bucket that still has lines to report is kept here, since erasing it would lose
      // their count.
      const bool idle = it->second.tokens >= limits_.addressBurst && it->second.leftOut == 0;
      it = idle ? addresses_.erase(it) : std::next(it);
    }
  }
  if (addresses_.size() >= limits_.maxAddresses) {
    auto oldest = std::min_element(addresses_.begin(), addresses_.end(),
                                   [](const auto& x, const auto& y) { return x.second.last < y.second.last; });
    droppedLeftOut_ += oldest->second.leftOut;
    addresses_.erase(oldest);
  }
  return addresses_[address] = Bucket{limits_.addressBurst, now, 0};
}

bool LineBudget::take(const std::string& address, Clock::time_point now, long& leftOut) {
  std::lock_guard lock(mutex_);
  Bucket& b = bucket(address, now);
  refill(b, limits_.perAddress, limits_.addressBurst, now);
  refill(overall_, limits_.overall, limits_.overallBurst, now);
  // Both are checked before either is charged, so a line refused for the shared bucket costs the
  // address no token.
  if (b.tokens < 1 || overall_.tokens < 1) {
    ++b.leftOut;
    return false;
  }
  b.tokens -= 1;
  overall_.tokens -= 1;
  leftOut = b.leftOut + droppedLeftOut_;
  b.leftOut = 0;
  droppedLeftOut_ = 0;
  return true;
}

}  // namespace zep::zepd
