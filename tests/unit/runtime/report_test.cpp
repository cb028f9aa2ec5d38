// SPDX-License-Identifier: Apache-2.0
// Where the extension's C++ meets C: the boundary and the report family.
#include <gtest/gtest.h>

#include <new>

#include "runtime/guarded.h"
#include "runtime/report.h"

namespace {

TEST(Guarded, AnyExceptionEndsInTheRoutinesOwnAnswer) {
  EXPECT_EQ(zep::runtime::guarded([]() -> int { throw std::bad_alloc(); }), SPADM_FAILURE);
  EXPECT_EQ(zep::runtime::guarded([]() -> int { throw 7; }, [] { return 3; }), 3);  // not a std::exception
  EXPECT_EQ(zep::runtime::guarded([] { return 0; }, [] { return 3; }), 0);
}

TEST(Report, AHeadedFormGetsItsHeaderAndIsCutLikeItsBuffer) {
  char buf[16];
  EXPECT_EQ(zep::runtime::reportHeadedIn(buf, sizeof buf, "%s:ERROR: x\n", "zepctl"), SPADM_FAILURE);
  EXPECT_STREQ(buf, "zepctl:ERROR: x");  // cut to 15 characters, as snprintf cut it
  char small[4];
  zep::runtime::reportIn(small, sizeof small, "%s-%d", "ab", 12);
  EXPECT_STREQ(small, "ab-");
}

}  // namespace
