// SPDX-License-Identifier: Apache-2.0
// The nameless temporary file: no program run meanwhile inherits it, and
// what was written reads back whole wherever the offset was left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/temp_file.h"

namespace {

using zep::common::TempFile;

TEST(TempFile, IsClosedAcrossExecAndReadsBackWhole) {
  for (const bool sealable : {false, true}) {
    SCOPED_TRACE(sealable ? "sealable" : "plain");
    const TempFile file("test", sealable);
    ASSERT_TRUE(file.ok());
    EXPECT_NE(::fcntl(file.fd(), F_GETFD) & FD_CLOEXEC, 0);
    const std::string text(70000, 'z');  // more than one read's worth
    ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    std::string back;
    ASSERT_TRUE(file.readAll(back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(::fcntl(file.fd(), F_ADD_SEALS, F_SEAL_GROW) == 0, sealable);
  }
}

}  // namespace
