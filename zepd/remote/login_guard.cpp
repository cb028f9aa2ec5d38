// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/login_guard.h"

#include <algorithm>
#include <utility>

namespace zep::zepd {

// Limits failed logins per client address and per user name, with its tables under one mutex.
// admit() either refuses or counts a check in hand and returns an Attempt, which ends once:
// through failed(), succeeded() or, with no result, its destructor. Each of these gives the place
// back and wakes callers waiting in admit(). Moving an Attempt clears the source's guard_, so only
// one of the two reports back. A success also makes the address exempt for a time from that name's
// lock.
LoginGuard::Attempt::Attempt(Attempt&& other) noexcept
    : guard_(std::exchange(other.guard_, nullptr)),
      address_(std::move(other.address_)),
      user_(std::move(other.user_)),
      reservedName_(other.reservedName_) {}

LoginGuard::Attempt::~Attempt() {
  if (guard_ != nullptr) guard_->release(*this);
}

LoginGuard::Locked LoginGuard::Attempt::failed(Clock::time_point now) {
  if (guard_ == nullptr) return {};
  Locked locked = guard_->fail(*this, now);
  guard_ = nullptr;
  return locked;
}

void LoginGuard::Attempt::succeeded(Clock::time_point now) {
  if (guard_ == nullptr) return;
  guard_->succeed(*this, now);
  guard_ = nullptr;
}

bool LoginGuard::expired(const Record& r, Clock::time_point now) const {
  if (locked(r, now)) return false;
  // A set lockedUntil here means a lock that has run out, which ends the record at once; otherwise
  // its last failure has to be lockSeconds old.
  return r.lockedUntil != Clock::time_point{} || now - r.last >= std::chrono::seconds(limits_.lockSeconds);
}

int LoginGuard::secondsLeft(const Record& r, Clock::time_point now) const {
  if (!locked(r, now)) return limits_.lockSeconds;
  // The cut-off fraction is made up by adding one: 2.4 seconds left gives 3, and exactly 10 gives
  // 11. A locked record thus does not report 0, which lockedFor() uses for no lock.
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(r.lockedUntil - now).count()) + 1;
}

bool LoginGuard::trusted(const std::string& address, const std::string& user, Clock::time_point now) const {
  auto name = trusted_.find(user);
  if (name == trusted_.end()) return false;
  auto at = name->second.find(address);
  return at != name->second.end() && now - at->second < std::chrono::seconds(limits_.trustSeconds);
}

// Starts a record's count again once its lock has ended or its last failure
// is older than the lock period; the lock's unchecked refusals are handed on.
void LoginGuard::refresh(Table& table, bool byName, const std::string& key, Clock::time_point now,
                         std::vector<Lockout>& ended) {
  auto it = table.find(key);
  if (it == table.end() || !expired(it->second, now)) return;
  Record& r = it->second;
  // admit() has already flagged the first refusal to its caller, so a count of 1 has nothing to
  // add.
  if (r.refused > 1) ended.push_back({byName, key, r.refused});
  // inHand has to survive, as attempts still out will each take one off it.
  r = Record{0, r.inHand, 0, r.last, {}, {}, false};
}

void LoginGuard::sweep(Table& table, bool byName, Clock::time_point now, std::vector<Lockout>& ended) {
  for (auto it = table.begin(); it != table.end();) {
    if (expired(it->second, now)) {
      if (it->second.refused > 1) ended.push_back({byName, it->first, it->second.refused});
      if (it->second.inHand == 0) {
        it = table.erase(it);
        continue;
      }
      it->second = Record{0, it->second.inHand, 0, it->second.last, {}, {}, false};
    }
    ++it;
  }
}

void LoginGuard::sweep(Clock::time_point now, std::vector<Lockout>& ended) {
  sweep(addresses_, false, now, ended);
  sweep(names_, true, now, ended);
  for (auto name = trusted_.begin(); name != trusted_.end();) {
    std::erase_if(name->second,
                  [&](const auto& at) { return now - at.second >= std::chrono::seconds(limits_.trustSeconds); });
    name = name->second.empty() ? trusted_.erase(name) : std::next(name);
  }
}

// The key's record, made when there is none. A full table drops its
// expired records first, then the oldest one not locked, then the one
// whose lock ends first; never one with a check in hand.
LoginGuard::Record& LoginGuard::entry(Table& table, bool byName, const std::string& key, Clock::time_point now,
                                      std::vector<Lockout>& ended) {
  if (auto it = table.find(key); it != table.end()) return it->second;
  if (table.size() >= limits_.maxEntries) sweep(table, byName, now, ended);
  if (table.size() >= limits_.maxEntries) {
    auto rank = [&](const Record& r) {
      return std::make_pair(locked(r, now), locked(r, now) ? r.lockedUntil : r.last);
    };
    auto victim = table.end();
    for (auto it = table.begin(); it != table.end(); ++it) {
      if (it->second.inHand == 0 && (victim == table.end() || rank(it->second) < rank(victim->second))) victim = it;
    }
    if (victim != table.end()) {
      if (victim->second.refused > 1) ended.push_back({byName, victim->first, victim->second.refused});
      table.erase(victim);
    }
  }
  // When each record has a check in hand there is no victim, and the table grows past maxEntries.
  return table[key];
}

LoginGuard::Admission LoginGuard::admit(const std::string& address, const std::string& user, Clock::time_point now) {
  std::unique_lock lock(mutex_);
  Admission admission;
  const auto waitUntil = Clock::now() + std::chrono::milliseconds(limits_.busyWaitMs);
  for (;;) {
    // Lockouts that fail() comes across have no Admission to travel in, so they wait in
    // pendingEnded_ for the next admit().
    admission.ended.insert(admission.ended.end(), pendingEnded_.begin(), pendingEnded_.end());
    pendingEnded_.clear();
    if (now >= nextSweep_) {
      sweep(now, admission.ended);
      nextSweep_ = now + std::chrono::seconds(1);
    }
    refresh(addresses_, false, address, now, admission.ended);
    refresh(names_, true, user, now, admission.ended);
    const bool exempt = trusted(address, user, now);
    Record* a = addresses_.contains(address) ? &addresses_[address] : nullptr;
    Record* n = !exempt && names_.contains(user) ? &names_[user] : nullptr;
    Record* lockedBy = a && locked(*a, now) ? a : n && locked(*n, now) ? n : nullptr;
    Record* busyBy = lockedBy ? nullptr : a && full(*a) ? a : n && full(*n) ? n : nullptr;
    if (busyBy != nullptr && Clock::now() < waitUntil) {
      const auto before = Clock::now();
      // The wait lets go of the mutex, so records may change or be erased meanwhile; the loop
      // starts over instead of reusing `a` and `n`. `now` moves on by the time waited, so that
      // locks are judged at the present time.
      concluded_.wait_until(lock, waitUntil);
      now += Clock::now() - before;
      continue;
    }
    if (Record* r = lockedBy ? lockedBy : busyBy) {
      admission.first = r->refused++ == 0;
      admission.verdict = r == a ? Verdict::addressLocked : Verdict::nameLocked;
      admission.busy = lockedBy == nullptr;
      admission.seconds = secondsLeft(*r, now);
      return admission;
    }
    // Counted under the same hold of the mutex as the checks above, so logins arriving together
    // cannot all pass on the same count.
    ++entry(addresses_, false, address, now, admission.ended).inHand;
    if (!exempt) ++entry(names_, true, user, now, admission.ended).inHand;
    // The temporary is moved from and left without a guard; otherwise its destructor would call
    // release() and try to take the mutex held here.
    admission.attempt.emplace(Attempt(*this, address, user, !exempt));
    return admission;
  }
}

// One more failure of `user` in the record; true when it locks the record.
bool LoginGuard::countFailure(Record& r, const std::string& user, Clock::time_point now) {
  if (r.failures == 0) {
    r.failedName = user;
    r.mixed = false;
  } else if (r.failedName != user) {
    // Failures under two names mark the record, and succeed() then leaves its count alone: after
    // failures as "u1" and "u2", a login as "u2" does not clear them.
    r.mixed = true;
  }
  ++r.failures;
  r.last = now;
  // With a limit of 5, the fifth failure sets the lock and returns true; one more while the lock
  // holds is counted but neither extends the lock nor reports it again.
  if (r.failures < limits_.failures || locked(r, now)) return false;
  r.lockedUntil = now + std::chrono::seconds(limits_.lockSeconds);
  return true;
}

LoginGuard::Locked LoginGuard::fail(const Attempt& attempt, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Locked started;
  Record& a = entry(addresses_, false, attempt.address_, now, pendingEnded_);
  a.inHand = std::max(0, a.inHand - 1);
  started.address = countFailure(a, attempt.user_, now);
  // A failure from an address exempt from the name's lock still counts.
  Record& n = entry(names_, true, attempt.user_, now, pendingEnded_);
  // An exempt attempt took no place under the name, so it has none to give back.
  if (attempt.reservedName_) n.inHand = std::max(0, n.inHand - 1);
  started.name = countFailure(n, attempt.user_, now);
  concluded_.notify_all();
  return started;
}

void LoginGuard::succeed(const Attempt& attempt, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  concluded_.notify_all();
  if (auto a = addresses_.find(attempt.address_); a != addresses_.end()) {
    Record& r = a->second;
    r.inHand = std::max(0, r.inHand - 1);
    if (!r.mixed && r.failedName == attempt.user_ && !locked(r, now)) {
      r.failures = 0;
      r.failedName.clear();
    }
  }
  // The name's failures stay on record; this address gets past them through trusted_ instead.
  if (auto n = names_.find(attempt.user_); attempt.reservedName_ && n != names_.end()) {
    n->second.inHand = std::max(0, n->second.inHand - 1);
  }
  auto& addresses = trusted_[attempt.user_];
  addresses[attempt.address_] = now;
  auto older = [](const auto& x, const auto& y) { return x.second < y.second; };
  // One address at most is added per call, so dropping the one with the oldest login is enough to
  // return to the limit.
  if (addresses.size() > limits_.maxTrustedPerName) {
    addresses.erase(std::min_element(addresses.begin(), addresses.end(), older));
  }
  if (trusted_.size() > limits_.maxTrustedNames) {
    auto newest = [&](const auto& name) {
      return std::max_element(name.second.begin(), name.second.end(), older)->second;
    };
    trusted_.erase(std::min_element(trusted_.begin(), trusted_.end(),
                                    [&](const auto& x, const auto& y) { return newest(x) < newest(y); }));
  }
}

// Counts neither a failure nor a success, and looks records up with find() so that none is
// created.
void LoginGuard::release(const Attempt& attempt) {
  std::lock_guard lock(mutex_);
  concluded_.notify_all();
  if (auto a = addresses_.find(attempt.address_); a != addresses_.end()) {
    a->second.inHand = std::max(0, a->second.inHand - 1);
  }
  if (auto n = names_.find(attempt.user_); attempt.reservedName_ && n != names_.end()) {
    n->second.inHand = std::max(0, n->second.inHand - 1);
  }
}

// Only looks: it counts no refusal, and a lock on a user name does not show here.
int LoginGuard::lockedFor(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = addresses_.find(address);
  if (it == addresses_.end() || !locked(it->second, now)) return 0;
  return secondsLeft(it->second, now);
}

std::size_t LoginGuard::entries() {
  std::lock_guard lock(mutex_);
  std::size_t trusted = 0;
  for (const auto& name : trusted_) trusted += name.second.size();
  return addresses_.size() + names_.size() + trusted;
}

}  // namespace zep::zepd
