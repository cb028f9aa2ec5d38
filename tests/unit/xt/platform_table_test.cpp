// SPDX-License-Identifier: Apache-2.0
// The tool's platform rows and the emulator's profiles describe the same
// platforms: a card the emulator plays must be detected as the bit it is
// keyed by, and be offered the image name of its number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "emulator/platform.h"
#include "xt/platform_table.h"

namespace {

using zep::xt::kPlatforms;
using zep::xt::PlatformRow;

const PlatformRow *rowOf(unsigned bit) {
  for (const PlatformRow &row : kPlatforms)
    if (static_cast<unsigned>(row.bit) == bit) return &row;
  return nullptr;
}

TEST(PlatformTable, AgreesWithTheEmulatorsProfiles) {
  ASSERT_EQ(zep::emu::platformProfiles().size(), std::size(kPlatforms));
  for (const auto &profile : zep::emu::platformProfiles()) {
    const std::string name(profile.name);
    const PlatformRow *row = rowOf(profile.bit);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(std::strtoul(std::string(profile.zepType).c_str(), nullptr, 16), row->zepType) << name;
    EXPECT_EQ(std::strtoul(std::string(profile.platformNumber).c_str(), nullptr, 0),
              static_cast<unsigned long>(row->number))
        << name;
    if (row->zepName != nullptr) {
      EXPECT_NE(std::string(profile.zepName).find(row->zepName), std::string::npos) << name;
    }
  }
  EXPECT_EQ(static_cast<unsigned>(zep::xt::allPlatformBits()), static_cast<unsigned>(zep::emu::kAllPlatforms));
}

TEST(PlatformTable, NamesDecideOnlyAmongTheSharedType) {
  for (const PlatformRow &row : kPlatforms) {
    EXPECT_EQ(row.zepName != nullptr, row.zepType == zep::xt::kSharedZepType) << row.bit;
    EXPECT_EQ(row.bit & (row.bit - 1), 0) << "one bit per platform: " << row.bit;
  }
}

// Rows that share a GENPLATTYPE take that number's one image (filenameTbl
// has one row per number).
TEST(PlatformTable, OneImagePerNumber) {
  for (const PlatformRow &row : kPlatforms) {
    const PlatformRow *first = zep::xt::platformByNumber(static_cast<unsigned long>(row.number));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->imageName, row.imageName) << "rows of one number take one image: " << row.bit;
  }
}

}  // namespace
