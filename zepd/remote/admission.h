// SPDX-License-Identifier: Apache-2.0
// Who may hold a place in `zepd serve`: connections that have logged in
// have a budget of their own, so those that have not (a TLS handshake, a
// login on its way, or a client that never sends a byte) can never take
// it. Those not logged in are capped per client address and in all; when
// all their places are taken, a newcomer from an address holding fewer
// than the busiest one takes the oldest place of that busiest address, so
// a flood from a few addresses cannot shut out everyone else.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zep::zepd {

struct AdmissionLimits {
  int sessions = 256;   // connections logged in
  int pending = 256;    // connections not logged in yet, from all addresses
  int perAddress = 64;  // of those, from one address
  int refusals = 8;     // refusals being answered at once
};

class Admission;

// A connection's place. Its stop flag is raised when the place is taken for
// a newcomer or the server stops; the connection then ends.
class Ticket {
 public:
  Ticket(Admission& admission, std::string address, std::int64_t loginByMs)
      : admission_(admission), address_(std::move(address)), loginByMs_(loginByMs) {}
  ~Ticket();
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  const std::atomic<int>* stopFlag() const { return &stop_; }
  [[nodiscard]] bool stopped() const { return stop_.load() != 0; }
  // The steady-clock time by which the login has to be done.
  std::int64_t loginByMs() const { return loginByMs_; }
  // Moves the place to the logged-in budget; false when that is full.
  [[nodiscard]] bool loggedIn();

 private:
  friend class Admission;
  enum class State { pending, session, gone };
  Admission& admission_;
  const std::string address_;
  const std::int64_t loginByMs_;
  std::atomic<int> stop_{0};
  State state_ = State::pending;  // under the admission's mutex
};

class Admission {
 public:
  enum class Verdict { admitted, addressFull, serverFull };
  explicit Admission(const AdmissionLimits& limits) : limits_(limits) {}
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  // A place for a connection from `address`, or nothing and why not.
  std::shared_ptr<Ticket> admit(const std::string& address, std::int64_t loginByMs, Verdict& verdict);
  // Raises the stop flag of every place not logged in (the server is
  // stopping; sessions watch the server's own flag).
  void stopAll();

  // A refusal in hand; false when as many as allowed are being answered.
  [[nodiscard]] bool beginRefusal();
  void endRefusal();

  // For tests: places not logged in, in all and from one address; sessions.
  [[nodiscard]] int pending();
  int pendingFrom(const std::string& address);
  [[nodiscard]] int sessions();

 private:
  friend class Ticket;
  void release(Ticket& ticket);
  [[nodiscard]] bool promote(Ticket& ticket);
  // With the mutex held: stops the oldest place of the address holding the
  // most, when it holds more than `than` + 1.
  [[nodiscard]] bool evictFromBusiest(std::size_t than);
  void forget(Ticket& ticket);

  const AdmissionLimits limits_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Ticket*>> pending_;  // oldest first
  int sessionCount_ = 0;
  int pendingCount_ = 0;
  int refusing_ = 0;
};

}  // namespace zep::zepd
