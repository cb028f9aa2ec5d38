// SPDX-License-Identifier: Apache-2.0
// The card's active remote sessions, with the limits of its
// cfgSessionManagement group. After every change the list is handed to a
// publisher, which puts it where the card's "getssninfo" reads it; open()
// and close() return once a list holding their change is published, and
// with a `sync` once that sync has returned after the publisher call: a
// publisher may then only schedule the write, and `sync` wait for it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zep::zepd {

struct SessionInfo {
  int id = 0;
  std::string user;
  std::string address;
  std::time_t start = 0;
};

struct SessionLimits {
  int maxSessions = 0;  // 0: no limit
  int maxPerUser = 0;
};

class SessionTable {
 public:
  using Publisher = std::function<void(const std::vector<SessionInfo>&)>;
  using Sync = std::function<void()>;
  explicit SessionTable(Publisher publish, Sync sync = nullptr)
      : publish_(std::move(publish)), sync_(std::move(sync)) {}

  // The new session's id, or 0 with the reason in `refusal`. The last of
  // the card's places is kept for an `administrator` (a login that may
  // change the user entries), so that logins of lesser users cannot lock the
  // card's administrators out. `opened`,
  // when given, runs with the id once the session is in the table and
  // before the list is handed to the publisher, so that what it posts to
  // the same writes is in by the time open() returns.
  [[nodiscard]] int open(const std::string& user, const std::string& address, const SessionLimits& limits,
                         bool administrator, std::string& refusal, const std::function<void(int)>& opened = nullptr);
  void close(int id);
  std::vector<SessionInfo> list();

 private:
  // Publishes the list as it is now unless one holding change `generation`
  // is out already: changes made while a list is being published go out
  // together in the next one. Then syncs. A failure to publish leaves the
  // table as it is; the next change publishes it whole.
  void publish(std::uint64_t generation) noexcept;

  std::mutex mutex_;
  std::vector<SessionInfo> sessions_;
  int nextId_ = 1;
  std::uint64_t generation_ = 0;  // changes made

  std::mutex publishMutex_;  // one publisher call at a time
  std::uint64_t published_ = 0;
  Publisher publish_;
  Sync sync_;
};

}  // namespace zep::zepd
