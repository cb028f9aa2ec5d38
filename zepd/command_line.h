// SPDX-License-Identifier: Apache-2.0
// The words of a zepd command: "--name value" (or "--name=value") options,
// "--flag" switches, "--help" and positional words, read with getopt_long.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zep::zepd {

// An option a command knows: "--name", or "-x" for a one-letter one, and
// whether it takes a value.
struct OptionRow {
  std::string_view name;
  bool takesValue;
};

struct OptionWords {
  std::vector<std::pair<std::string, std::string>> options;  // "--reply" -> text, in the order given
  std::vector<std::string> flags;                            // "--force"
  std::vector<std::string> positional;                       // in the order given
  bool help = false;                                         // --help: nothing after it was read
};

// Reads the words after argv[0] (the command or verb name). Only the
// one-letter options of `known` are options among the words that begin with
// a single '-': "-5" or "-g" are positional words (a firmware command line,
// a negative status), as are all words after "--". "--help" is always known.
// Fills `error` and gives nothing for an unknown option, a missing value or
// a value given to a switch.
std::optional<OptionWords> scanOptions(int argc, char **argv, const std::vector<OptionRow> &known, std::string &error);

struct CommandLine {
  std::string stateDir;
  std::map<std::string, std::string> options;  // "--reply" -> text; the last one given counts
  std::set<std::string> flags;                 // "--force"
  std::vector<std::string> positional;
  bool help = false;
};

// `withValue` and `switches` name the options the command knows ("--state"
// is always known). Fills `error` and gives nothing on a wrong word.
std::optional<CommandLine> scanCommandLine(int argc, char **argv, const std::set<std::string_view> &withValue,
                                           const std::set<std::string_view> &switches, std::string &error);

// --help's answer: `usage` on standard output; 0, or 1 when it could not be written.
[[nodiscard]] int answerHelp(const char *usage);

// The directory ZEP_LOCAL_STATE names, else /var/lib/zep/local.
std::string defaultStateDir();

// A usage error of `command` (e.g. "zepd clock"): "COMMAND: PROBLEM", then
// the command's usage, on standard error; answers the exit status 2.
int usageError(const char *command, const std::string &problem, const char *usage);
// A failure of `command`: "COMMAND: PROBLEM" on standard error; answers 1.
int commandFailure(const std::string &command, const std::string &problem);

// A whole decimal, octal (0...) or hexadecimal (0x...) number.
std::optional<long> parseNumber(std::string_view text, int base = 0);

// A number in `base` (0: as parseNumber) within [low, high]; nothing for
// anything else (no leading blanks or plus), so a value never wraps on its
// way into a narrower type.
std::optional<long> parseNumberIn(std::string_view text, long low, long high, int base = 0);

}  // namespace zep::zepd
