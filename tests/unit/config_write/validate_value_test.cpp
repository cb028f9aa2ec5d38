// SPDX-License-Identifier: Apache-2.0
// verifyDataSize: the value rules of every type, with their exact reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "zep/zepctlxt_config_write.h"

namespace {

// Runs verifyDataSize over a table of types and values and checks both the result and the exact
// reason text. Each Case passes through AcceptOrExplain, where an empty reason stands for
// acceptance and any other text for a refusal with result 1. Two separate tests cover the longest
// message and type codes that carry extra bits. No controller is needed, as the rules depend on
// the arguments alone.
const std::string kDotted = "invalid IP field, expecting dotted decimal, a.b.c.d format\n";
const std::string kRange = "invalid IP field, expecting dotted decimal format range of 0-255\n";
const std::string kBool = "invalid entry, expecting <0 | 1 | TRUE | FALSE>\n";

struct Case {
  int type;
  std::string value;
  std::string reason;  // empty: accepted
};

// googletest uses this to print the parameter of a failing case. It has to sit in the same
// namespace as Case to be found.
std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << "type 0x" << std::hex << c.type << " \"" << c.value << "\"";
}

class ValueRules : public ::testing::TestWithParam<Case> {};

TEST_P(ValueRules, AcceptOrExplain) {
  const Case &c = GetParam();
  char message[CFG_REASON_SIZE];
  // Filled without a terminator, so an accepted value must actively store an empty string;
  // leftover x characters would fail the comparison.
  std::fill(std::begin(message), std::end(message), 'x');
  int result = verifyDataSize(c.type, c.value.c_str(), message);
  EXPECT_EQ(result, c.reason.empty() ? 0 : 1);
  EXPECT_EQ(std::string(message), c.reason);
}

// One string at the limit of TYPE_STR19 and one just past it.
const std::string k19(19, 'a'), k20(20, 'a');

// Too few dots, as in "10.0.0", gives the format reason; with enough dots, an empty, oversized or
// trailing part gives the range reason, as in "1.2.3.". A leading space is accepted for addresses
// and integers, a trailing one is not. For TYPE_UINT8, "256" parses but is out of range, while
// "12abc" does not parse and gets the shorter text. TYPE_UINT has no such range: 4294967296 and -5
// both pass. Types 0xc0 and 0xf0 accept what they are given.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueRules,
    ::testing::Values(
        Case{TYPE_IPADDR, "10.0.0.1", ""}, Case{TYPE_IPADDR, "01.002.3.4", ""}, Case{TYPE_IPADDR, " 10.0.0.1", ""},
        Case{TYPE_IPADDR, "255.255.255.255", ""}, Case{TYPE_IPADDR, "10.0.0", kDotted}, Case{TYPE_IPADDR, "", kDotted},
        Case{TYPE_IPADDR, "10.0.0.256", kRange}, Case{TYPE_IPADDR, "10..0.1", kRange},
        Case{TYPE_IPADDR, "1.2.3.4.5", kRange}, Case{TYPE_IPADDR, "1.2.3.4 ", kRange},
        Case{TYPE_IPADDR, "1.2.3.", kRange}, Case{TYPE_IPADDR, "1.2.3.x", kRange}, Case{TYPE_BOOL, "TRUE", ""},
        Case{TYPE_BOOL, "FALSE", ""}, Case{TYPE_BOOL, "0", ""}, Case{TYPE_BOOL, "1", ""},
        Case{TYPE_BOOL, "true", kBool}, Case{TYPE_BOOL, "01", kBool}, Case{TYPE_BOOL, "", kBool},
        Case{TYPE_UINT8, "0x10", ""}, Case{TYPE_UINT8, "010", ""}, Case{TYPE_UINT8, "255", ""},
        Case{TYPE_UINT8, " 7", ""}, Case{TYPE_UINT8, "256", "invalid integer \"256\", only 8 bit, 0-255 is allowed\n"},
        Case{TYPE_UINT8, "-1", "invalid integer \"-1\", only 8 bit, 0-255 is allowed\n"},
        Case{TYPE_UINT8, "", "invalid integer \"\"\n"}, Case{TYPE_UINT8, "12abc", "invalid integer \"12abc\"\n"},
        Case{TYPE_UINT8, "0x", "invalid integer \"0x\"\n"}, Case{TYPE_UINT, "4294967296", ""},
        Case{TYPE_UINT, "-5", ""}, Case{TYPE_UINT, "0x300000", ""}, Case{TYPE_UINT, "7 ", "invalid integer \"7 \"\n"},
        Case{TYPE_UINT, "", "invalid integer \"\"\n"}, Case{TYPE_STR19, k19, ""},
        Case{TYPE_STR19, k20, "invalid string length of 20, expected up to 19 characters\n"},
        Case{TYPE_STR3, "8N1", ""},
        Case{TYPE_STR3, "8N1x", "invalid string length of 4, expected up to 3 characters\n"},
        Case{TYPE_STR15, std::string(16, 'b'), "invalid string length of 16, expected up to 15 characters\n"},
        Case{TYPE_STR31, std::string(32, 'b'), "invalid string length of 32, expected up to 31 characters\n"},
        Case{TYPE_STR63, std::string(63, 'b'), ""},
        Case{TYPE_STR95, std::string(96, 'b'), "invalid string length of 96, expected up to 95 characters\n"},
        Case{TYPE_STR254, std::string(254, 'c'), ""},
        Case{TYPE_STR254, std::string(256, 'c'), "invalid string length of 256, expected up to 254 characters\n"},
        Case{TYPE_STR254, "", ""}, Case{TYPE_NONE, "anything at all", ""}, Case{0xc0, "x", ""}, Case{0xf0, "", ""}));

TEST(ValueRules, LongestReasonFits) {
  // A value of 256 characters inside the longest message still ends with its line end.
  const std::string value = "1" + std::string(255, '0');
  char message[CFG_REASON_SIZE];
  ASSERT_EQ(verifyDataSize(TYPE_UINT8, value.c_str(), message), 1);
  EXPECT_EQ(std::string(message), "invalid integer \"" + value + "\", only 8 bit, 0-255 is allowed\n");
}

TEST(ValueRules, FlagsBitsBesideTheTypeAreIgnored) {
  char message[CFG_REASON_SIZE];
  // 0x21 follows the boolean rule, taking 1 and refusing 2. Had the low bit made the type an
  // unknown one, 2 would pass, as "x" does for 0xc0 in the table.
  EXPECT_EQ(verifyDataSize(0x21, "1", message), 0);
  EXPECT_EQ(verifyDataSize(0x21, "2", message), 1);
}

}  // namespace
