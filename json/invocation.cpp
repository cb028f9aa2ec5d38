// SPDX-License-Identifier: Apache-2.0
#include "json/invocation.h"

#include <string_view>

namespace zep::json {

namespace {
// The letters that ":" follows in the extension's option string; any other letter counts as a
// flag.
constexpr std::string_view kWithValue = "vSlLtupr";
}

Invocation readInvocation(const std::vector<std::string> &words) {
  Invocation out;
  std::size_t i = 0;
  while (i < words.size()) {
    const std::string &word = words[i];
    if (word.size() < 2 || word[0] != '-') break;
    ++i;
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (kWithValue.find(word[k]) == std::string_view::npos) continue;
      // In "-iu root", "u" ends its word, so "root" is skipped too; in "-uroot" the rest is the
      // value. A missing value leaves no subcommand.
      if (k + 1 == word.size()) ++i;  // the value is the next word
      break;
    }
  }
  if (i < words.size()) {
    out.subcommand = words[i];
    out.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  }
  return out;
}

}  // namespace zep::json
