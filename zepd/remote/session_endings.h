// SPDX-License-Identifier: Apache-2.0
// The sockets of logged-in connections, so that a login refused by a
// session limit can first settle the sessions whose client has already
// left: a client says goodbye and closes without waiting for the session
// to end, and the thread that ends it may not have run yet when the same
// user's next login comes in.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace zep::zepd {

class SessionEndings {
 public:
  void add(int sessionId, int fd);
  // Once the session is out of the session table.
  void remove(int sessionId);
  // Waits, until deadlineMs (steady clock) at most, for the sessions whose
  // client has closed its side of the connection (a goodbye is followed by
  // that close) or reset it to be removed. True when there were any.
  [[nodiscard]] bool settle(std::int64_t deadlineMs);

 private:
  std::mutex mutex_;
  std::condition_variable removed_;
  std::map<int, int> fds_;  // session id -> socket
};

}  // namespace zep::zepd
