// SPDX-License-Identifier: Apache-2.0
// The one descriptor owner: every descriptor it is given is closed exactly
// once, whichever way it leaves (goes, reset, moved over), and closing
// leaves errno to the failure being reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/fd.h"

namespace {

using zep::common::Fd;

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

TEST(Fd, EachDescriptorIsClosedOnceWhicheverWayItGoes) {
  int first = -1;
  int second = -1;
  {
    Fd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd b(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    first = a.get();
    second = b.get();
    ASSERT_TRUE(a.ok() && b.ok());
    a = std::move(b);  // a's own descriptor goes, b's is a's now
    EXPECT_FALSE(isOpen(first));
    EXPECT_TRUE(isOpen(second));
    EXPECT_FALSE(b.ok());
    Fd c(std::move(a));
    EXPECT_EQ(c.get(), second);
    const int kept = c.release();
    EXPECT_FALSE(c.ok());
    EXPECT_TRUE(isOpen(kept));
    c.reset(kept);
  }
  EXPECT_FALSE(isOpen(second));
}

TEST(Fd, ClosingKeepsErrno) {
  Fd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.ok());
  errno = ENOSPC;
  fd.reset();
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
