// SPDX-License-Identifier: Apache-2.0
// zepd's own account of its commands and options, as its usage texts print
// them: what zepd's completion and manual are held against.
#pragma once

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"

namespace zeptest {

inline const std::vector<std::string> kZepdCommands = {"init", "show", "fault", "log", "image", "serve", "user"};

// zepd run without the sleep shim, with a deadline.
inline Result runZepd(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "-k", "5", "60", binPath("zepd")};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.fastSleep = false;
  return run(argv, options);
}

// What `zepd COMMAND --help` prints, on either stream.
inline std::string zepdHelp(const std::string &command) {
  const Result r = runZepd({command, "--help"});
  return r.out + r.err;
}

// The long options a text names, --help itself aside.
inline std::set<std::string> longOptions(const std::string &text) {
  static const std::regex option(R"((^|[^-\w])(--[a-z][a-z0-9-]*))");
  std::set<std::string> names;
  for (std::sregex_iterator m(text.begin(), text.end(), option), end; m != end; ++m) {
    if ((*m)[2] != "--help") names.insert((*m)[2]);
  }
  return names;
}

}  // namespace zeptest
