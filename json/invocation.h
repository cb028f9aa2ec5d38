// SPDX-License-Identifier: Apache-2.0
// What the host reads off an invocation's words for --json: where the
// subcommand is, past the global options.
#pragma once

#include <string>
#include <vector>

namespace zep::json {

struct Invocation {
  std::string subcommand;         // empty when the words hold none
  std::vector<std::string> args;  // the words after it
};

// `words` without the program name. The global options are those of the
// extension ("v:S:l:L:t:iu:p:r:db"): a letter that takes a value takes the
// rest of its word or the next word.
Invocation readInvocation(const std::vector<std::string> &words);

}  // namespace zep::json
