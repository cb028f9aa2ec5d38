// SPDX-License-Identifier: Apache-2.0
// Tables of zepctl invocations and what each must print and return.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace zeptest {

// Runs the rows of a table one after another through zepctl on the same card, so a row sees
// whatever state earlier rows left. A mismatch is reported with the row's arguments, and the
// remaining rows still run.
struct CommandCase {
  std::vector<std::string> args;
  std::string out;
  int status;
};

enum class Stderr { MustBeEmpty, Unchecked };

inline void expectCases(const Card &card, const std::vector<CommandCase> &cases,
                        Stderr stderrRule = Stderr::MustBeEmpty) {
  for (const CommandCase &c : cases) {
    std::string line;
    for (const auto &a : c.args) line += a + " ";
    Result r = card.zepctl(c.args);
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.status, c.status) << line;
    if (stderrRule == Stderr::MustBeEmpty) {
      EXPECT_EQ(r.err, "") << line;
    }
  }
}

}  // namespace zeptest
