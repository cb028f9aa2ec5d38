// SPDX-License-Identifier: Apache-2.0
// spadm_msg prints a text once when its level meets the mask, however many
// of the level's bits do: a failure printed at levels 1 and 2 shows once by
// default, under -v 1 and under -v 2, and goes to the debug log once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/row_trace.h"
#include "support/scripted_library.h"
#include "zep/zepctlxt.h"

namespace {

TEST(Messages, ALevelOfSeveralBitsPrintsOnceWhereAnyMeetsTheMask) {
  struct Case {
    int level, mask;
    bool shown;
  } cases[] = {
      {SPADM_MSG_FAIL, 3, true}, {SPADM_MSG_FAIL, 1, true},  {SPADM_MSG_FAIL, 2, true},
      {SPADM_MSG_FAIL, 7, true}, {SPADM_MSG_FAIL, 4, false}, {SPADM_MSG_FAIL, 0, false},
      {SPADM_MSG_OUT, 2, false}, {SPADM_MSG_OUT, 1, true},   {SPADM_MSG_ERR, 1, false},
  };
  const int verbo = g_verbo, log = g_log;
  FILE *const fp = g_fp;
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    std::FILE *logFile = std::tmpfile();
    ASSERT_NE(logFile, nullptr);
    g_verbo = c.mask;
    g_log = c.mask;
    g_fp = logFile;
    std::string printed;
    {
      zeptest::Output out;
      spadm_msg(c.level, "ERROR: it failed\n");
      printed = out.text();
    }
    g_fp = fp;
    std::rewind(logFile);
    char logged[64] = "";
    const size_t n = std::fread(logged, 1, sizeof logged - 1, logFile);
    std::fclose(logFile);
    const std::string expected = c.shown ? "ERROR: it failed\n" : "";
    EXPECT_EQ(printed, expected) << "level " << c.level << " mask " << c.mask;
    EXPECT_EQ(std::string(logged, n), expected) << "level " << c.level << " log " << c.mask;
  }
  g_verbo = verbo;
  g_log = log;
}

}  // namespace
