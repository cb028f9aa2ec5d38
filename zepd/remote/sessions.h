// The card's active remote sessions, with the limits of its
// cfgSessionManagement group. Every change is handed to a publisher, which
// puts the list where the card's "getssninfo" reads it.
#pragma once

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
  explicit SessionTable(Publisher publish) : publish_(std::move(publish)) {}

  // The new session's id, or 0 with the reason in `refusal`.
  int open(const std::string& user, const std::string& address, const SessionLimits& limits,
           std::string& refusal);
  void close(int id);
  std::vector<SessionInfo> list();

 private:
  std::mutex mutex_;
  std::vector<SessionInfo> sessions_;
  int nextId_ = 1;
  Publisher publish_;
};

}  // namespace zep::zepd
