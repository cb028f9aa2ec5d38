#include "libzep/remote/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace zep::remote {
namespace {

// Seconds, fractions allowed; anything unreadable or not positive keeps the default.
int timeoutFrom(const char* name, int defaultMs) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return defaultMs;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(seconds > 0) || seconds > 86400) return defaultMs;
  int ms = static_cast<int>(seconds * 1000);
  return ms > 0 ? ms : 1;
}

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return ".";
}

}  // namespace

Settings settingsFromEnvironment() {
  Settings s;
  s.connectTimeoutMs = timeoutFrom("ZEP_CONNECT_TIMEOUT", s.connectTimeoutMs);
  s.replyTimeoutMs = timeoutFrom("ZEP_REPLY_TIMEOUT", s.replyTimeoutMs);
  if (const char* ca = std::getenv("ZEP_CA_FILE"); ca != nullptr) s.caFile = ca;
  if (const char* insecure = std::getenv("ZEP_INSECURE"); insecure != nullptr) {
    s.insecure = std::string(insecure) == "1";
  }
  s.knownHosts = homeDirectory() + "/.config/zep/known_hosts";
  return s;
}

}  // namespace zep::remote
