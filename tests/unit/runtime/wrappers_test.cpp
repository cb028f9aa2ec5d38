// SPDX-License-Identifier: Apache-2.0
// File and memory wrappers, and the routines with fixed results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/process.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_runtime.h"

namespace {

// Checks the file and memory wrappers by writing, appending and reading back one file in a
// temporary directory and by taking and freeing a block. It then pins the routines that return a
// fixed code, and ties some of those codes to the names in tp_err_tbl.
TEST(Wrappers, FileRoundTripCountsBytesMoved) {
  zeptest::TempDir dir;
  const std::string path = dir.file("dump.txt");
  FILE *out = spadm_open(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  // The count covers the NUL: 6 + 1 + 4 = 11 bytes, so the write must not stop at it.
  EXPECT_EQ(spadm_write(out, "header\0tail", 11), 11);
  EXPECT_EQ(spadm_close(out), 0);
  FILE *append = spadm_open(path.c_str(), "a");
  EXPECT_EQ(spadm_write(append, "+", 1), 1);
  spadm_close(append);

  FILE *in = spadm_open(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  char buf[32] = {};
  EXPECT_EQ(spadm_read(in, buf, sizeof buf), 12);  // fewer than asked at the end
  // The 11 bytes written and the one appended. The explicit length makes the comparison go past
  // the NUL.
  EXPECT_EQ(std::string(buf, 12), std::string("header\0tail+", 12));
  EXPECT_EQ(spadm_read(in, buf, sizeof buf), 0);
  EXPECT_EQ(spadm_close(in), 0);
  // The directory "missing" was never made, so the open fails and gives null.
  EXPECT_EQ(spadm_open(dir.file("missing/x").c_str(), "r"), nullptr);
}

TEST(Wrappers, MemoryBlocks) {
  void *block = spadm_malloc(4096);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0, 4096);
  spadm_free(block);
  spadm_free(nullptr);
}

TEST(FixedResults, EachReturnsTheCodeItIsKnownBy) {
  EXPECT_EQ(send_rec_xmlcmd("<xml/>", nullptr), 10);
  EXPECT_EQ(write_to_korva3(), 11);
  EXPECT_EQ(read_from_korva3(1, 2, 3), 12);
  EXPECT_EQ(file_to_tolmcmbox("a", "b"), 13);
  EXPECT_EQ(send_get_bios_cmd(), 0);
  EXPECT_EQ(build_test_file("/tmp/x"), 0);
  EXPECT_EQ(GetPathFromReg(), 1);
  // The codes name their routines in the runtime code table.
  const struct {
    int code;
    const char *name;
  } named[] = {{10, "spadm_send_rec_xmlcmd"},
               {11, "spadm_write_to_korva3"},
               {12, "spadm_read_from_korva3"},
               {13, "spadm_file_to_tolmcmbox"},
               {SPADM_DELAY_NEGATIVE, "spadm_delay"}};
  // The code is itself the index into the table, so moving a row there breaks these names.
  for (const auto &n : named) EXPECT_STREQ(tp_err_tbl[n.code].text, n.name);
}

}  // namespace
