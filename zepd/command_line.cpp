// SPDX-License-Identifier: Apache-2.0
#include "zepd/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zep::zepd {
namespace {

// Turns a command's words into options, switches and positional words, and numbers into
// range-checked values. scanCommandLine builds the table of known options, has scanOptions run
// getopt_long over it, and folds the ordered result into a CommandLine in which the last value of
// an option wins. getopt keeps its state in globals, so two scans must not run at the same time.
constexpr int kHelp = 0x10000;
// The option at position i of the known list gets this code plus i, which leads straight back to
// its row. Both constants lie above the char values, so a long option cannot be mistaken for a
// letter, ':', '?' or code 1.
constexpr int kFirstLong = 0x10001;

bool isShort(std::string_view name) { return name.size() == 2 && name[0] == '-' && name[1] != '-'; }

const OptionRow *shortRow(const std::vector<OptionRow> &known, char letter) {
  for (const OptionRow &row : known)
    if (isShort(row.name) && row.name[1] == letter) return &row;
  return nullptr;
}

// The option word getopt_long stopped at, without any "=value".
std::string optionName(const char *word) {
  const std::string text = word != nullptr ? word : "";
  return text.substr(0, text.find('='));
}

// A long option is named from the word itself, a short one from the letter getopt_long leaves in
// optopt. With --force known as a switch, "--force=1" is cut to "--force", found in the table and
// reported as taking no value instead of as unknown.
std::string problemWith(int code, const char *word, const std::vector<OptionRow> &known) {
  const bool isLong = word != nullptr && std::strncmp(word, "--", 2) == 0;
  const std::string name = isLong ? optionName(word) : std::string("-") + static_cast<char>(optopt);
  if (code == ':') return name + " needs a value";
  for (const OptionRow &row : known)
    if (row.name == name && !row.takesValue) return name + " takes no value";
  return "unknown option " + name;
}

}  // namespace

std::optional<OptionWords> scanOptions(int argc, char **argv, const std::vector<OptionRow> &known, std::string &error) {
  // '-': positional words come back in place (code 1); ':': a missing value
  // is told apart from an unknown option.
  std::string shorts = "-:";
  std::vector<std::string> longNames;
  // longs keeps pointers into these strings; a reallocation would move the short ones and leave
  // those pointers dangling.
  longNames.reserve(known.size());
  std::vector<option> longs;
  for (std::size_t i = 0; i < known.size(); ++i) {
    const OptionRow &row = known[i];
    if (isShort(row.name)) {
      shorts += row.name[1];
      if (row.takesValue) shorts += ':';
      continue;
    }
    longNames.emplace_back(row.name.substr(2));
    longs.push_back({longNames.back().c_str(), row.takesValue ? required_argument : no_argument, nullptr,
                     kFirstLong + static_cast<int>(i)});
  }
  longs.push_back({"help", no_argument, nullptr, kHelp});
  longs.push_back({nullptr, 0, nullptr, 0});

  // Words with a single '-' that are not our options stand in getopt's view
  // as a placeholder, and are given back as written.
  std::vector<char *> words(argv, argv + argc);
  words.push_back(nullptr);
  std::vector<std::string> placeholders(static_cast<std::size_t>(argc));
  std::map<const char *, const char *> original;
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    if (word[0] != '-' || word[1] == '-' || word[1] == '\0' || shortRow(known, word[1]) != nullptr) continue;
    // Having no leading '-', the placeholder comes back as a positional word or as an option's
    // value. The map is keyed by address, not text, which keeps several identical placeholders
    // apart.
    placeholders[i] = "\x01";
    words[i] = placeholders[i].data();
    original[words[i]] = word;
  }
  auto given = [&](const char *word) -> std::string {
    auto it = original.find(word);
    return it != original.end() ? it->second : word;
  };

  OptionWords out;
  // Zero makes glibc's getopt start over and read the leading '-' of shorts again. One process can
  // scan many times: fleet fault does so once per card.
  optind = 0;  // a fresh scan
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, words.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      out.positional.push_back(given(optarg));
      continue;
    }
    if (code == kHelp) {
      out.help = true;
      return out;
    }
    if (code == '?' || code == ':') {
      error = problemWith(code, words[optind - 1], known);
      return std::nullopt;
    }
    // A letter getopt_long accepts came from known by way of shorts, so shortRow finds its row.
    const OptionRow &row = code >= kFirstLong ? known[static_cast<std::size_t>(code - kFirstLong)]
                                              : *shortRow(known, static_cast<char>(code));
    if (row.takesValue) {
      out.options.emplace_back(std::string(row.name), given(optarg));
    } else {
      out.flags.emplace_back(row.name);
    }
  }
  // Only words after "--" are left here, since the leading '-' in shorts has made getopt_long
  // return the earlier ones in place.
  for (int i = optind; i < argc; ++i) out.positional.push_back(given(words[i]));
  return out;
}

std::string defaultStateDir() {
  const char *named = std::getenv("ZEP_LOCAL_STATE");
  return named != nullptr && *named != '\0' ? named : "/var/lib/zep/local";
}

std::optional<CommandLine> scanCommandLine(int argc, char **argv, const std::set<std::string_view> &withValue,
                                           const std::set<std::string_view> &switches, std::string &error) {
  std::vector<OptionRow> known{{"--state", true}};
  for (std::string_view name : withValue) known.push_back({name, true});
  for (std::string_view name : switches) known.push_back({name, false});
  std::optional<OptionWords> words = scanOptions(argc, argv, known, error);
  if (!words) return std::nullopt;
  CommandLine line;
  line.stateDir = defaultStateDir();
  line.help = words->help;
  line.positional = std::move(words->positional);
  line.flags.insert(words->flags.begin(), words->flags.end());
  for (auto &[name, value] : words->options) {
    // --state stays out of options, so a caller can test options.empty() for options of its own.
    if (name != "--state") {
      line.options[name] = value;
    } else if (value.empty()) {
      error = "--state needs a directory";
      return std::nullopt;
    } else {
      line.stateDir = value;
    }
  }
  return line;
}

int answerHelp(const char *usage) {
  std::fputs(usage, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<long> parseNumber(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, base);
  // "12x" stops at the x, and a number too big for long sets errno; both are refused.
  if (errno != 0 || end == nullptr || *end != '\0') return std::nullopt;
  return value;
}

std::optional<long> parseNumberIn(std::string_view text, long low, long high, int base) {
  // strtol would skip blanks and accept a plus, so the first character is checked before it runs.
  if (text.empty() || !(text.front() == '-' || (text.front() >= '0' && text.front() <= '9'))) return std::nullopt;
  const std::optional<long> value = parseNumber(text, base);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

int usageError(const char *command, const std::string &problem, const char *usage) {
  std::fprintf(stderr, "%s: %s\n%s", command, problem.c_str(), usage);
  return 2;
}

int commandFailure(const std::string &command, const std::string &problem) {
  std::fprintf(stderr, "%s: %s\n", command.c_str(), problem.c_str());
  return 1;
}

}  // namespace zep::zepd
