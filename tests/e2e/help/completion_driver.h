// SPDX-License-Identifier: Apache-2.0
// Drives a bash completion script as bash does on <Tab>: sources it, sets
// COMP_WORDS and COMP_CWORD, calls its function and reads COMPREPLY.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace zeptest {

// The build tree's completion script of a program.
inline std::string completionScript(const std::string &program) {
  return std::string(ZEP_TEST_BIN_DIR) + "/../share/bash-completion/completions/" + program;
}

// Bash quoting of one word.
inline std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What `function` offers for the words of a command line, one a line; the
// last word is the one being completed.
inline std::string completions(const std::string &script, const std::string &function,
                               const std::vector<std::string> &words, const std::string &cwd = "") {
  std::string array;
  for (const auto &w : words) array += " " + quoted(w);
  const std::string program = "source " + quoted(script) + "\nCOMP_WORDS=(" + array +
                              ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n" + function +
                              "\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  RunOptions options;
  options.fastSleep = false;
  options.cwd = cwd;
  // A completion that loops is a fault, not a hung suite.
  Result r = run({"/usr/bin/timeout", "-k", "5", "60", "/bin/bash", "--norc", "-c", program}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out == "\n" ? "" : r.out;
}

// The words of one completion, in order.
inline std::vector<std::string> offeredWords(const std::string &lines) {
  std::vector<std::string> words;
  std::string::size_type start = 0;
  for (auto end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', start)) {
    if (end > start) words.push_back(lines.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace zeptest
