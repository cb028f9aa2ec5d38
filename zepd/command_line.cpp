#include "zepd/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace zep::zepd {

std::string defaultStateDir() {
  const char *named = std::getenv("ZEP_LOCAL_STATE");
  return named != nullptr && *named != '\0' ? named : "/var/lib/zep/local";
}

std::optional<CommandLine> scanCommandLine(int argc, char **argv, const std::set<std::string_view> &withValue,
                                           const std::set<std::string_view> &switches, std::string &error) {
  CommandLine line;
  line.stateDir = defaultStateDir();
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.rfind("--", 0) != 0 || word.size() == 2) {
      line.positional.push_back(word);
      continue;
    }
    if (word == "--state" || withValue.count(word) != 0) {
      if (i + 1 >= argc) {
        error = word + " needs a value";
        return std::nullopt;
      }
      const std::string value = argv[++i];
      if (word == "--state") {
        if (value.empty()) {
          error = "--state needs a directory";
          return std::nullopt;
        }
        line.stateDir = value;
      } else {
        line.options[word] = value;
      }
    } else if (switches.count(word) != 0) {
      line.flags.insert(word);
    } else {
      error = "unknown option " + word;
      return std::nullopt;
    }
  }
  return line;
}

std::optional<long> parseNumber(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, base);
  if (errno != 0 || end == nullptr || *end != '\0') return std::nullopt;
  return value;
}

std::optional<long> parseNumberIn(std::string_view text, long low, long high, int base) {
  if (text.empty() || !(text.front() == '-' || (text.front() >= '0' && text.front() <= '9'))) return std::nullopt;
  const std::optional<long> value = parseNumber(text, base);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

}  // namespace zep::zepd
