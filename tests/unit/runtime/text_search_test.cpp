// SPDX-License-Identifier: Apache-2.0
// The substring search the log readers find their markers with, and the
// tool's identifier.
#include <gtest/gtest.h>

#include <string>

#include "zep/zepctlxt_runtime.h"

namespace {

TEST(Strsearch, FirstFullOccurrenceOrNull) {
  struct Case {
    const char *text, *needle;
    int offset;  // -1: not found
  };
  const Case cases[] = {
      {"abc", "", -1},
      {"", "a", -1},
      {"", "", -1},
      {"records...NEXTRECORD=", "NEXTRECORD=", 10},  // a needle that ends the text
      {"NEXTRECORD=12\nNEXTRECORD=13", "NEXTRECORD=", 0},
      {"aaab", "aab", 1},  // a partial match must not swallow the real one
      {"abc", "abcd", -1},
      {"abc", "abc", 0},
      {"abc", "C", -1},
  };
  for (const auto &c : cases) {
    const char *found = strsearch(c.text, c.needle);
    const int offset = found == nullptr ? -1 : static_cast<int>(found - c.text);
    EXPECT_EQ(offset, c.offset) << '"' << c.text << "\" / \"" << c.needle << '"';
  }
  EXPECT_EQ(strsearch(nullptr, "a"), nullptr);
  EXPECT_EQ(strsearch("a", nullptr), nullptr);
}

TEST(Strsearch, SearchesAWholeReplyBuffer) {
  std::string reply(4095, 'r');
  reply.replace(4095 - 11, 11, "NEXTRECORD=");
  EXPECT_EQ(strsearch(reply.c_str(), "NEXTRECORD="), reply.c_str() + 4095 - 11);
}

TEST(SpadmGetuid, NamesTheToolAndItsSystem) {
  char out[20];
  EXPECT_EQ(spadm_getuid(out), 0);
  EXPECT_STREQ(out, "zepctl_LINUX");
}

}  // namespace
