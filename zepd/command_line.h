// The words of a zepd command: "--name value" options, "--flag" switches and
// positional words, with --state defaulting to the local card's directory.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zep::zepd {

struct CommandLine {
  std::string stateDir;
  std::map<std::string, std::string> options;  // "--reply" -> text
  std::set<std::string> flags;                 // "--force"
  std::vector<std::string> positional;
};

// `withValue` and `switches` name the options the command knows ("--state"
// is always known). Fills `error` and gives nothing on a wrong word.
std::optional<CommandLine> scanCommandLine(int argc, char **argv, const std::set<std::string_view> &withValue,
                                           const std::set<std::string_view> &switches, std::string &error);

// The directory ZEP_LOCAL_STATE names, else /var/lib/zep/local.
std::string defaultStateDir();

// A whole decimal, octal (0...) or hexadecimal (0x...) number.
std::optional<long> parseNumber(std::string_view text, int base = 0);

// A number in `base` (0: as parseNumber) within [low, high]; nothing for
// anything else (no leading blanks or plus), so a value never wraps on its
// way into a narrower type.
std::optional<long> parseNumberIn(std::string_view text, long low, long high, int base = 0);

}  // namespace zep::zepd
