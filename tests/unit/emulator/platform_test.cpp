// SPDX-License-Identifier: Apache-2.0
// Each platform profile answers the three objects the tool's platform
// detection reads, in forms that detection resolves to that platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "card_fixture.h"
#include "support/row_trace.h"

namespace {

TEST(PlatformProfiles, DetectionObjectsAndTransportKind) {
  const struct {
    const char *platform;
    unsigned long type;
    std::string name;
    unsigned long number;
    int transportKind;
  } expected[] = {
      {"korva3", 3, "Korva 3", 1, 3}, {"korva3xt", 4, "Korva III/XT", 1, 3}, {"pelo-o", 4, "Pelo/O", 2, 3},
      {"pelo", 4, "Pelo", 3, 3},      {"pelo-mc", 4, "Pelo/MC", 4, 3},       {"korva4", 5, "Korva 4", 5, 4},
  };
  ASSERT_EQ(zep::emu::platformProfiles().size(), std::size(expected));
  for (const auto &e : expected) {
    ZEP_TRACE_ROW(expected, e);
    emutest::TempCard card(e.platform);
    // idZepType is hexadecimal text, GENPLATTYPE a number read with base 0.
    EXPECT_EQ(std::strtoul(card.object(1, 2).c_str(), nullptr, 16), e.type) << e.platform;
    EXPECT_EQ(card.object(1, 6), e.name) << e.platform;
    EXPECT_EQ(std::strtoul(card.object(17, 7).c_str(), nullptr, 0), e.number) << e.platform;
    EXPECT_EQ(card->transportKind(), e.transportKind) << e.platform;
    EXPECT_EQ(card->platform().name, e.platform);
  }
}

TEST(PlatformProfiles, NamesOfThePeloFamilyAreToldApartInDetectionOrder) {
  // Detection tries "Korva III/XT", "Pelo/O", "Pelo/MC", then "Pelo": only
  // the intended one may be the first to match.
  const char *order[] = {"Korva III/XT", "Pelo/O", "Pelo/MC", "Pelo"};
  for (const char *platform : {"korva3xt", "pelo-o", "pelo-mc", "pelo"}) {
    const std::string name(zep::emu::findPlatform(platform)->zepName);
    const char *first = nullptr;
    for (const char *candidate : order)
      if (first == nullptr && name.find(candidate) != std::string::npos) first = candidate;
    ASSERT_NE(first, nullptr) << platform;
    EXPECT_EQ(name, first) << platform;
    EXPECT_LT(name.size(), 40u);  // detection reads into 40 bytes
  }
}

TEST(ObjectStore, WholeGroupUnknownObjectsAndReadOnlyObjects) {
  emutest::TempCard card("pelo");
  std::string value;
  int fw = 0;
  ASSERT_EQ(card->objectGet(1, 0, 0, value, fw), 0);
  EXPECT_EQ(fw, 0);
  // Group 1 holds at least objects 2 and 6, in object order.
  EXPECT_NE(value.find(card.object(1, 2) + "\r"), std::string::npos) << value;
  EXPECT_LT(value.find(card.object(1, 2)), value.find("Pelo"));
  EXPECT_EQ(card->objectGet(1, 99, 0, value, fw), 0);
  EXPECT_NE(fw, 0);
  EXPECT_EQ(card->objectGet(99, 0, 0, value, fw), 0);
  EXPECT_NE(fw, 0);
  EXPECT_EQ(card->objectSet(1, 2, 0, "0x05", fw), 0);
  EXPECT_NE(fw, 0);
  EXPECT_EQ(card.object(1, 2), "0x04");
  EXPECT_EQ(card->objectSet(1, 6, 0, "Renamed", fw), 0);
  EXPECT_EQ(fw, 0);
  EXPECT_EQ(card.object(1, 6), "Renamed");
}

}  // namespace
