#include "zepd/remote/login_guard.h"

namespace zep::zepd {

int LoginGuard::lockedFor(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(address);
  if (it == records_.end() || it->second.lockedUntil <= now) return 0;
  auto left = std::chrono::duration_cast<std::chrono::seconds>(it->second.lockedUntil - now).count();
  return static_cast<int>(left) + 1;
}

bool LoginGuard::failed(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Record& record = records_[address];
  if (record.lockedUntil != Clock::time_point{} && record.lockedUntil <= now) record = Record{};
  if (++record.failures < limit_) return false;
  record.lockedUntil = now + lock_;
  record.failures = 0;
  return true;
}

void LoginGuard::succeeded(const std::string& address) {
  std::lock_guard lock(mutex_);
  records_.erase(address);
}

}  // namespace zep::zepd
