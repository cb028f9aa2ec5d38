// SPDX-License-Identifier: Apache-2.0
// The test runner's own deadline: a program that hangs or stalls on its pipes
// ends its test instead of the suite.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace {

using zeptest::Result;
using zeptest::RunOptions;

TEST(RunDeadline, AProgramThatNeverEndsIsKilledAtTheDeadline) {
  RunOptions options;
  options.fastSleep = false;  // the shim would make the sleep return at once
  options.timeoutMs = 300;
  Result r = zeptest::run({"/bin/sleep", "600"}, options);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 137);
  EXPECT_NE(r.err.find("deadline"), std::string::npos) << r.err;
}

// A program that writes a pipe's worth of output before it reads its input:
// with the input written whole first, both sides would wait for ever.
TEST(RunDeadline, InputIsFedWhileTheOutputIsRead) {
  const std::string input(1 << 20, 'x');
  RunOptions options;
  options.input = input;
  options.timeoutMs = 30000;
  Result r = zeptest::run({"/bin/sh", "-c", "head -c 1048576 /dev/zero; wc -c"}, options);
  EXPECT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), std::size_t{1048576} + std::string("1048576\n").size());
  EXPECT_EQ(r.out.substr(1048576), "1048576\n");
}

TEST(RunDeadline, AProgramThatClosesItsInputEarlyStillEnds) {
  RunOptions options;
  options.input = std::string(1 << 20, 'y');
  options.timeoutMs = 30000;
  Result r = zeptest::run({"/bin/sh", "-c", "exec 0<&-; echo done"}, options);
  EXPECT_FALSE(r.timedOut) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "done\n");
}

}  // namespace
