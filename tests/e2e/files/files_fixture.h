// SPDX-License-Identifier: Apache-2.0
// What the file tests share: the programs run with a deadline, a shared
// sticky folder to plant things in, and a root-owned victim outside it.
#pragma once

#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/process.h"

namespace filestest {

using zeptest::Result;

// A program of bin/ run with `env` in `cwd`, killed after 20 s (status 137):
// whatever it waits for, the test goes on.
// With `asNobody`, the program runs as nobody (65534).
Result runWithin(const std::string &program, const std::vector<std::string> &args, const std::vector<std::string> &env,
                 const std::string &cwd = "", bool asNobody = false);

// A temporary folder holding "shared" (mode 1777, as /tmp) and "victim", a
// file of root's that no writer may touch unless told to.
struct SharedFolder {
  SharedFolder();
  zeptest::TempDir dir;
  std::string shared = dir.file("shared");
  std::string victim = dir.file("victim");
  static constexpr const char *kVictimText = "root's own file\n";
};

}  // namespace filestest
