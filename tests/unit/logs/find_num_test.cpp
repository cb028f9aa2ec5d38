// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "commands/log_paging.h"
#include "zep/zepctlxt_logs.h"

namespace {

// The search works from the end: closing blanks and line ends are passed over, the digits before
// them are read, and the character just before the digits becomes the end of the text. When the
// digits reach the start, as in 123, there is nothing to overwrite and the text stays whole.
TEST(FindNum, TakesTheLastNumberAndShortensTheText) {
  struct Case {
    std::string text;
    int result;
    uint32_t value;
    std::string left;
  };
  const Case cases[] = {
      {"Records: 25\r\n", 0, 25, "Records:"},
      {"Records: 25   ", 0, 25, "Records:"},
      {"12 and 34\n", 0, 34, "12 and"},
      {"123", 0, 123, "123"},
      {"7\n", 0, 7, "7\n"},
      {"total 025\n", 0, 21, "total"},  // a leading 0 reads as octal
      {"x09", 0, 0, ""},                // the character before the digits is where the text ends
      {"0x1A", 0, 1, "0"},
      {"page\n\n40\r\n", 0, 40, "page\n"},
      {"no digits\n", 1, 99, "no digits\n"},
      {"", 1, 99, ""},
      {"n 99999999999", 0, 0xffffffffu, "n"},
      {"n " + std::string(600, '9') + "\r\n", 0, 0xffffffffu, "n"},
      {std::string(600, '0') + "17 \n", 0, 15, std::string(600, '0') + "17 \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // 99 must survive the rows that return 1: without digits, value is left alone.
    uint32_t value = 99;
    EXPECT_EQ(spadm_util_find_num(text.data(), &value), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(std::string(text.c_str()), c.left);
  }
}

// Reading stops at the first character that does not fit, so 12ab gives 12. Negative numbers wrap,
// but 4294967296 is held at the 32-bit maximum instead of wrapping to 0.
TEST(FindNum, OptionNumbersReadWithAutomaticBase) {
  struct Case {
    const char *text;
    uint32_t value;
  };
  const Case cases[] = {{"10", 10},
                        {"0x10", 16},
                        {"010", 8},
                        {"junk", 0},
                        {"", 0},
                        {"12ab", 12},
                        {"-1", 0xffffffffu},
                        {"-0x2", 0xfffffffeu},
                        {"4294967295", 0xffffffffu},
                        {"4294967296", 0xffffffffu}};
  for (const Case &c : cases) {
    EXPECT_EQ(zep::logs::readNumber(c.text), c.value) << c.text;
  }
}

}  // namespace
