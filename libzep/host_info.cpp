// SPDX-License-Identifier: Apache-2.0
#include "libzep/host_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>

namespace zep::lib {

// Reads the host's clock and names through C library calls; the name readers leave their output
// unchanged on failure.
void hostTime(std::int32_t &utc, std::int32_t &offsetMinutes) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  utc = static_cast<std::int32_t>(now);
  // tm_gmtoff is in seconds: 19800 for +05:30 becomes 330.
  offsetMinutes = static_cast<std::int32_t>(local.tm_gmtoff / 60);
}

bool hostName(std::string &name) {
  char buffer[256] = "";
  // The byte held back stays zero, ending the name.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
  name = buffer;
  return true;
}

bool hostOsName(std::string &name) {
  struct utsname u {};
  if (uname(&u) != 0) return false;
  name = std::string(u.sysname) + " " + u.release;
  return true;
}

}  // namespace zep::lib
