// SPDX-License-Identifier: Apache-2.0
// zepd's log on standard error: one line per connection and per request,
// stamped with the UTC time. Callers never pass secrets; request lines are
// logged by their first word only.
//
// Every line is escaped on its way out: a control byte, DEL, a byte of
// 0x80 or above and the backslash are written as \xHH (\\ for the
// backslash), so a client's text cannot start a line of its own or send
// the terminal escape sequences. Client texts are cut to a length of their
// kind (clipped) before they are put in a line.
//
// Lines of connections that have not logged in are held to a rate per
// client address and to one over all addresses (LineBudget); the lines
// left out are counted in a line written with the next one let through.
// Lines of a logged-in session are held the same way, per session, at a
// far higher rate.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace zep::zepd {

// How much of a client's text goes into a line of the log.
inline constexpr std::size_t kLoggedName = 32;   // user names
inline constexpr std::size_t kLoggedWord = 40;   // command words
inline constexpr std::size_t kLoggedFile = 64;   // file names
inline constexpr std::size_t kLoggedText = 120;  // any other text a peer chose

// The first `max` bytes of `text`, and "...(N bytes)" with the whole
// length when there were more.
std::string clipped(std::string_view text, std::size_t max);
// `text` with every byte outside printable ASCII, and the backslash, escaped.
std::string escapedForLog(std::string_view text);

void logLine(const std::string& text);
// A line of a connection from `address` that has not logged in.
void logUnauthenticated(const std::string& address, const std::string& text);
// A line of logged-in session `session`: held to a rate of its own, far
// above what a tool's requests make (a whole config -f is a burst of a few
// hundred), so that a session flooding requests cannot flood the log.
void logSession(int session, const std::string& text);

class LineBudget {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    double perAddress = 10, addressBurst = 200;  // lines a second, lines at once
    double overall = 100, overallBurst = 2000;
    std::size_t maxAddresses = 4096;
  };
  LineBudget() : LineBudget(Limits{}) {}
  explicit LineBudget(const Limits& limits);

  // True when a line of `address` may be written; then `leftOut` is the
  // number of lines left out before it (of this address, and of addresses
  // dropped from the table for room), to be reported with it.
  [[nodiscard]] bool take(const std::string& address, Clock::time_point now, long& leftOut);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point last{};
    long leftOut = 0;
  };
  void refill(Bucket& b, double rate, double burst, Clock::time_point now) const;
  Bucket& bucket(const std::string& address, Clock::time_point now);

  Limits limits_;
  std::mutex mutex_;
  Bucket overall_;
  std::map<std::string, Bucket> addresses_;
  long droppedLeftOut_ = 0;
};

}  // namespace zep::zepd
