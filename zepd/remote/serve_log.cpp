#include "zepd/remote/serve_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace zep::zepd {

void logLine(const std::string& text) {
  static std::mutex mutex;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s zepd: %s\n", stamp, text.c_str());
  std::fflush(stderr);
}

}  // namespace zep::zepd
