#include "zepd/remote/privileges.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace zep::zepd {
namespace {

constexpr Requirement kConfigure{kPrivConfigure, "configure"};
constexpr Requirement kUsers{kPrivUsers, "user administration"};
constexpr Requirement kClearLogs{kPrivClearLogs, "clear logs"};
constexpr Requirement kServer{kPrivServer, "server control"};
constexpr Requirement kAlerts{kPrivAlerts, "test alerts"};
constexpr Requirement kDebug{kPrivDebug, "debug"};
constexpr Requirement kFirmware{kPrivFirmware, "firmware and files"};
constexpr Requirement kRead{kPrivLogin, "login"};

// Commands that change the card or the server. The sub-verb, when given,
// narrows a row to that second word; a row with an empty sub-verb covers
// every use of the command not matched before it.
struct CommandRule {
  std::string_view word;
  std::string_view subverb;
  Requirement need;
};

constexpr CommandRule kRules[] = {
    {"setoid", "", kConfigure},
    {"setniccfg", "", kConfigure},
    {"setassettag", "", kConfigure},
    {"setsvctag", "", kConfigure},
    {"setled", "", kConfigure},
    {"setmnfgcfg", "", kConfigure},
    {"setgmt", "", kConfigure},
    {"sslcsrgen", "", kConfigure},
    {"vmdisconnect", "", kConfigure},
    {"clrsel", "", kClearLogs},
    {"clearkorvalog", "", kClearLogs},
    {"clrzeplog", "", kClearLogs},
    {"coredumpdelete", "", kClearLogs},
    {"clearasr", "", kClearLogs},
    {"serveraction", "", kServer},
    {"kor3reset", "", kServer},
    {"tolmcresetcfg", "", kServer},
    {"testalert", "", kAlerts},
    {"d_fwupdate", "", kFirmware},
    {"sslcertupload", "", kFirmware},
    // The tool itself asks these on every invocation.
    {"k3debug", "gethelp", kRead},
    {"k3debug", "fwver", kRead},
    {"k3debug", "propget", kRead},
    {"k3debug", "", kDebug},
};

std::vector<std::string> words(std::string_view line, std::size_t count) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> out;
  std::string word;
  while (out.size() < count && in >> word) out.push_back(word);
  return out;
}

}  // namespace

Requirement commandRequirement(std::string_view line) {
  auto first = words(line, 2);
  if (first.empty()) return kRead;
  for (const CommandRule& rule : kRules) {
    if (rule.word != first[0]) continue;
    if (rule.subverb.empty() || (first.size() > 1 && rule.subverb == first[1])) {
      // Setting a user's objects is user administration, whatever the verb.
      if (rule.need.bits == kPrivConfigure && line.find("cfgUserAdmin") != std::string_view::npos) return kUsers;
      return rule.need;
    }
  }
  return kRead;
}

Requirement objectSetRequirement(int group) { return group == 8 ? kUsers : kConfigure; }
Requirement hostParamRequirement() { return kConfigure; }
Requirement filePutRequirement() { return kFirmware; }

std::uint32_t parsePrivilege(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  while (end != nullptr && (*end == ' ' || *end == '\n' || *end == '\r')) ++end;
  if (end == text.c_str() || (end != nullptr && *end != '\0')) return 0;
  return static_cast<std::uint32_t>(value);
}

std::string hex(std::uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03x", bits);
  return text;
}

}  // namespace zep::zepd
