// Failed logins counted per client address: after `limit` failures in a
// row the address is refused for `lockSeconds`, even with the right
// password. A success clears the count.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace zep::zepd {

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;
  LoginGuard(int limit, int lockSeconds) : limit_(limit), lock_(lockSeconds) {}

  // Seconds the address stays locked; 0 when it may try.
  int lockedFor(const std::string& address, Clock::time_point now = Clock::now());
  // Counts a failure; true when this failure locked the address.
  bool failed(const std::string& address, Clock::time_point now = Clock::now());
  void succeeded(const std::string& address);

 private:
  struct Record {
    int failures = 0;
    Clock::time_point lockedUntil{};
  };
  int limit_;
  std::chrono::seconds lock_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};

}  // namespace zep::zepd
