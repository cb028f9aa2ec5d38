// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/session_endings.h"

#include <poll.h>

#include <chrono>
#include <vector>

#include "proto/frame_stream.h"

namespace zep::zepd {

// Keeps each session's socket by id, so that settle() can pick out those whose peer has closed and
// sleep until remove() has erased them or the deadline passes.
void SessionEndings::add(int sessionId, int fd) {
  std::lock_guard lock(mutex_);
  fds_[sessionId] = fd;
}

void SessionEndings::remove(int sessionId) {
  {
    std::lock_guard lock(mutex_);
    fds_.erase(sessionId);
  }
  removed_.notify_all();
}

bool SessionEndings::settle(std::int64_t deadlineMs) {
  std::unique_lock lock(mutex_);
  std::vector<pollfd> polled;
  std::vector<int> ids;
  for (const auto& [id, fd] : fds_) {
    polled.push_back({fd, POLLRDHUP, 0});
    ids.push_back(id);
  }
  // The zero timeout only samples the sockets' present state, so the mutex is not held through a
  // wait.
  if (polled.empty() || poll(polled.data(), polled.size(), 0) <= 0) return false;
  std::vector<int> ending;
  for (std::size_t i = 0; i < polled.size(); ++i) {
    if ((polled[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) ending.push_back(ids[i]);
  }
  if (ending.empty()) return false;
  auto gone = [&] {
    for (int id : ending) {
      if (fds_.count(id) != 0) return false;
    }
    return true;
  };
  // Waiting releases the mutex, which remove() needs. The result is true even if the deadline
  // comes first.
  removed_.wait_for(lock, std::chrono::milliseconds(proto::msLeft(deadlineMs)), gone);
  return true;
}

}  // namespace zep::zepd
