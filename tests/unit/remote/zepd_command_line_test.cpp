// SPDX-License-Identifier: Apache-2.0
// zepd's option words: what is an option, what is a value and what is a
// positional word, whichever way it is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zepd/command_line.h"

namespace {

using zep::zepd::OptionRow;
using zep::zepd::OptionWords;

const std::vector<OptionRow> kKnown = {{"--state", true}, {"--reply", true}, {"--force", false}, {"-o", true}};

std::string scanned(std::vector<std::string> words) {
  words.insert(words.begin(), "verb");
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  std::string error;
  const std::optional<OptionWords> got =
      zep::zepd::scanOptions(static_cast<int>(argv.size()), argv.data(), kKnown, error);
  if (!got) return "error: " + error;
  std::string text;
  for (const auto &[name, value] : got->options) text += name + "=" + value + " ";
  for (const auto &flag : got->flags) text += flag + " ";
  for (const auto &word : got->positional) text += "[" + word + "] ";
  return text + (got->help ? "help" : "");
}

TEST(ZepdCommandLine, WordsAreReadAsWritten) {
  const struct {
    std::vector<std::string> words;
    std::string read;
  } cases[] = {
      {{"--state", "d", "--reply=x"}, "--state=d --reply=x "},
      {{"--reply", "--force"}, "--reply=--force "},      // a value may look like an option
      {{"--reply=", "--state="}, "--reply= --state= "},  // an empty value is a value
      {{"--reply", "-5", "-5", "-g", "-"}, "--reply=-5 [-5] [-g] [-] "},
      {{"a", "--force", "b", "--reply", "r", "c"}, "--reply=r --force [a] [b] [c] "},
      {{"--reply", "1", "--reply", "2"}, "--reply=1 --reply=2 "},
      {{"-o", "file", "-ofile2"}, "-o=file -o=file2 "},
      {{"--sta", "d"}, "--state=d "},                          // an unambiguous abbreviation
      {{"--", "--force", "--bogus"}, "[--force] [--bogus] "},  // after "--", words only
      {{"x", "--help", "--bogus"}, "[x] help"},
      {{"--bogus"}, "error: unknown option --bogus"},
      {{"--bogus=1"}, "error: unknown option --bogus"},
      {{"--force=1"}, "error: --force takes no value"},
      {{"--state"}, "error: --state needs a value"},
      {{"-o"}, "error: -o needs a value"},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const auto &w : c.words) line += w + " ";
    EXPECT_EQ(scanned(c.words), c.read) << line;
  }
  // A second scan starts afresh.
  EXPECT_EQ(scanned({"--state", "a"}), "--state=a ");
}

}  // namespace
