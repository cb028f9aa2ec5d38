// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/sessions.h"

#include <algorithm>

namespace zep::zepd {

// Admits and ends sessions under one mutex and hands the resulting list to the publisher. Each
// change takes a new generation number and then calls publish() with it, after the table's mutex
// is released. publish() uses the number to tell whether a list holding that change has already
// gone out.
int SessionTable::open(const std::string& user, const std::string& address, const SessionLimits& limits,
                       bool administrator, std::string& refusal, const std::function<void(int)>& opened) {
  std::unique_lock lock(mutex_);
  const auto total = static_cast<int>(sessions_.size());
  const auto ofUser = static_cast<int>(
      std::count_if(sessions_.begin(), sessions_.end(), [&](const SessionInfo& s) { return s.user == user; }));
  if (limits.maxSessions > 0 && total >= limits.maxSessions) {
    refusal = "the card allows " + std::to_string(limits.maxSessions) + " sessions at once (cfgSsnMgtMaxSessions)";
    return 0;
  }
  // With a limit of 4 and three sessions open, only an administrator gets the fourth. A limit of 1
  // keeps no place back, or nobody else could ever log in.
  if (limits.maxSessions > 1 && total == limits.maxSessions - 1 && !administrator) {
    refusal = "the last of the card's " + std::to_string(limits.maxSessions) +
              " sessions (cfgSsnMgtMaxSessions) is kept for a login with user administration";
    return 0;
  }
  if (limits.maxPerUser > 0 && ofUser >= limits.maxPerUser) {
    refusal = "user " + user + " already has " + std::to_string(ofUser) +
              " sessions, the most allowed (cfgSsnMgtMaxSessionsPerUser)";
    return 0;
  }
  SessionInfo session{nextId_++, user, address, std::time(nullptr)};
  sessions_.push_back(session);
  const std::uint64_t generation = ++generation_;
  // publish() locks this mutex again, so holding it here would deadlock.
  lock.unlock();
  if (opened) opened(session.id);
  publish(generation);
  return session.id;
}

void SessionTable::close(int id) {
  std::unique_lock lock(mutex_);
  std::erase_if(sessions_, [id](const SessionInfo& s) { return s.id == id; });
  const std::uint64_t generation = ++generation_;
  lock.unlock();
  publish(generation);
}

void SessionTable::publish(std::uint64_t generation) noexcept {
  if (!publish_) return;
  try {
    {
      std::lock_guard publishing(publishMutex_);
      // If changes 5 and 6 are both made before the first list is copied, that list holds both and
      // sets published_ to 6; the other caller then skips straight to the sync.
      if (published_ < generation) {
        std::vector<SessionInfo> now;
        std::uint64_t taken = 0;
        {
          std::lock_guard lock(mutex_);
          now = sessions_;
          taken = generation_;
        }
        publish_(now);
        // Set only once the publisher has returned: if it throws, the old number stays and the
        // next change publishes again.
        published_ = taken;
      }
    }
    if (sync_) sync_();
  } catch (...) {
    // Out of memory or threads: the card's list stays behind until the next
    // change; the sessions themselves are right.
  }
}

std::vector<SessionInfo> SessionTable::list() {
  std::lock_guard lock(mutex_);
  return sessions_;
}

}  // namespace zep::zepd
