// SPDX-License-Identifier: Apache-2.0
// The one way a text goes into a fixed buffer: cut to the buffer with its
// NUL, never a byte past it; all-or-nothing where a cut text would be wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/bounded_copy.h"

namespace {

using zep::common::boundedCopy;
using zep::common::copyWhole;

TEST(BoundedCopy, CutsToTheBufferAndNeverWritesPastIt) {
  const struct {
    const char *text;
    int capacity;          // of the 8 bytes, the ones the callee is told of
    const char *expected;  // the buffer's text, or null: left as it was
    bool whole;
  } cases[] = {
      {"", 8, "", true},
      {"1234567", 8, "1234567", true},
      {"12345678", 8, "1234567", false},
      {"a longer text", 4, "a l", false},
      {"x", 1, "", false},
      {"x", 0, nullptr, false},
      {"x", -5, nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.capacity));
    char buffer[10];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(boundedCopy(c.text, buffer, c.capacity), c.whole);
    if (c.expected != nullptr) {
      EXPECT_STREQ(buffer, c.expected);
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
    // Nothing past what the callee was told it has.
    const int told = c.capacity > 0 ? c.capacity : 0;
    for (int i = told; i < static_cast<int>(sizeof buffer); ++i) EXPECT_EQ(buffer[i], '#') << i;
  }
  EXPECT_FALSE(boundedCopy("x", nullptr, 8));
}

TEST(BoundedCopy, AWholeCopyThatDoesNotFitLeavesTheBuffer) {
  char buffer[6] = "keep";
  EXPECT_FALSE(copyWhole("123456", buffer));
  EXPECT_STREQ(buffer, "keep");
  EXPECT_TRUE(copyWhole("12345", buffer));
  EXPECT_STREQ(buffer, "12345");
  char small[4];
  EXPECT_FALSE(boundedCopy("abcdef", small));
  EXPECT_STREQ(small, "abc");
}

}  // namespace
