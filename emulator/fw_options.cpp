// SPDX-License-Identifier: Apache-2.0
#include "emulator/fw_options.h"

namespace zep::emu {

// Sorts the words in one pass and stops at the first bad option, whose text usageError can turn
// into the reply. A repeated option keeps its last value.
std::optional<FwOptions> scanFwOptions(FwArgs args, std::string_view letters, std::string &error) {
  FwOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &word = args[i];
    // A lone "-" is positional.
    if (word.size() < 2 || word[0] != '-') {
      options.positional.push_back(word);
      continue;
    }
    for (size_t at = 1; at < word.size(); ++at) {
      const char c = word[at];
      const size_t found = letters.find(c);
      // The colon is only a marker in `letters`, so "-:" must not match it.
      if (c == ':' || found == std::string_view::npos) {
        error = std::string("ERROR: invalid option -") + c + "\n";
        return std::nullopt;
      }
      if (found + 1 < letters.size() && letters[found + 1] == ':') {
        // "-s5" and "-s 5" both give "5"; the next word is taken even when it starts with '-'.
        if (at + 1 < word.size()) {
          options.values[c] = word.substr(at + 1);
        } else if (i + 1 < args.size()) {
          options.values[c] = args[++i];
        } else {
          error = std::string("ERROR: option -") + c + " requires an argument\n";
          return std::nullopt;
        }
        break;
      }
      options.values[c] = "";
    }
  }
  return options;
}

FwReply usageError(std::string_view message, std::string_view usage) {
  std::string text(message);
  text += "Usage: ";
  text += usage;
  text += "\n";
  return fwError(fw::kBadArguments, std::move(text));
}

}  // namespace zep::emu
