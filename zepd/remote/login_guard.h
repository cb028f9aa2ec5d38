// SPDX-License-Identifier: Apache-2.0
// Failed logins counted per client address and per user name.
//
// `limit` failures from one address, each within `lockSeconds` of the one
// before, lock that address for `lockSeconds`, even with the right
// password. The same count kept per user name (over every address) locks
// that name for addresses it has not logged in from within `trustSeconds`:
// an attacker spreading guesses over many addresses gets no more than
// `limit` per lock period at one name, and cannot lock the name's owner
// out of an address the owner has used.
//
// A password check is reserved before it is made (admit) and concluded
// after (Attempt::failed or Attempt::succeeded): checks in hand count
// against the limit, so attempts at the same time cannot overshoot it; a
// login that finds the limit filled by checks in hand waits for them. A
// success clears the address's count only when every failure of it was
// for the name that succeeded; it never clears a name's count.
//
// Memory is bounded: each table keeps at most `maxEntries` records and
// drops the expired ones, then the oldest, when it is full.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zep::zepd {

class LoginGuard {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    int failures = 5;
    int lockSeconds = 60;
    int trustSeconds = 24 * 3600;
    std::size_t maxEntries = 4096;     // per table: addresses, user names
    std::size_t maxTrustedNames = 64;  // names with a recent success
    std::size_t maxTrustedPerName = 16;
    // How long a login waits for checks in hand that fill the limit to end
    // before it is refused as busy.
    int busyWaitMs = 5000;
  };

  // A lock that has ended and the logins it refused unchecked (more than
  // the first, which the caller logged when it came).
  struct Lockout {
    bool byName = false;  // a user name's lock; else an address's
    std::string key;
    long refused = 0;
  };

  enum class Verdict { check, addressLocked, nameLocked };

  // What a failure started.
  struct Locked {
    bool address = false, name = false;
  };

  // A reserved password check; released unconcluded when it goes.
  class Attempt {
   public:
    Attempt(Attempt&& other) noexcept;
    Attempt& operator=(Attempt&&) = delete;
    ~Attempt();
    Locked failed(Clock::time_point now = Clock::now());
    void succeeded(Clock::time_point now = Clock::now());

   private:
    friend class LoginGuard;
    Attempt(LoginGuard& guard, std::string address, std::string user, bool reservedName)
        : guard_(&guard), address_(std::move(address)), user_(std::move(user)), reservedName_(reservedName) {}
    LoginGuard* guard_;
    std::string address_, user_;
    bool reservedName_;
  };

  struct Admission {
    Verdict verdict = Verdict::check;
    int seconds = 0;                 // how long the lock lasts (busy: the lock period)
    bool busy = false;               // refused because checks in hand fill the limit
    bool first = false;              // the first refusal of this lock: worth a line
    std::optional<Attempt> attempt;  // with `check`: the reserved check
    std::vector<Lockout> ended;      // to be logged by the caller
  };

  explicit LoginGuard(const Limits& limits) : limits_(limits) {}
  LoginGuard(int limit, int lockSeconds) : LoginGuard(Limits{limit, lockSeconds}) {}

  Admission admit(const std::string& address, const std::string& user, Clock::time_point now = Clock::now());

  // Seconds the address stays locked; 0 when it may try.
  [[nodiscard]] int lockedFor(const std::string& address, Clock::time_point now = Clock::now());
  std::size_t entries();  // records held in all, for tests

 private:
  struct Record {
    int failures = 0, inHand = 0;
    long refused = 0;
    Clock::time_point last{}, lockedUntil{};
    std::string failedName;  // the name of every failure counted, or
    bool mixed = false;      // several names
  };
  using Table = std::map<std::string, Record>;

  [[nodiscard]] bool locked(const Record& r, Clock::time_point now) const { return r.lockedUntil > now; }
  bool expired(const Record& r, Clock::time_point now) const;
  [[nodiscard]] bool full(const Record& r) const { return r.failures + r.inHand >= limits_.failures; }
  int secondsLeft(const Record& r, Clock::time_point now) const;
  [[nodiscard]] bool trusted(const std::string& address, const std::string& user, Clock::time_point now) const;
  void refresh(Table& table, bool byName, const std::string& key, Clock::time_point now, std::vector<Lockout>& ended);
  Record& entry(Table& table, bool byName, const std::string& key, Clock::time_point now, std::vector<Lockout>& ended);
  void sweep(Clock::time_point now, std::vector<Lockout>& ended);
  void sweep(Table& table, bool byName, Clock::time_point now, std::vector<Lockout>& ended);
  Locked fail(const Attempt& attempt, Clock::time_point now);
  void succeed(const Attempt& attempt, Clock::time_point now);
  void release(const Attempt& attempt);
  [[nodiscard]] bool countFailure(Record& r, const std::string& user, Clock::time_point now);

  Limits limits_;
  std::mutex mutex_;
  std::condition_variable concluded_;  // a check in hand has ended
  Table addresses_, names_;
  std::map<std::string, std::map<std::string, Clock::time_point>> trusted_;  // name -> address -> last success
  std::vector<Lockout> pendingEnded_;  // lockouts dropped for room, logged at the next admission
  Clock::time_point nextSweep_{};
};

}  // namespace zep::zepd
