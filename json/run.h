// SPDX-License-Identifier: Apache-2.0
// The host's --json mode.
#pragma once

#include <functional>
#include <vector>

namespace zep::json {

// True when the first word after the program name is --json; it is then
// taken out of `args` (a null-terminated argument vector is not assumed).
[[nodiscard]] bool takeJsonOption(std::vector<char *> &args);

// Runs `execute` (the extension's entry with the argument vector) with its
// standard output captured, writes the document to standard output and
// gives the exit status, the invocation's own.
[[nodiscard]] int runJson(const std::function<int(int, char **)> &execute, std::vector<char *> args);

}  // namespace zep::json
