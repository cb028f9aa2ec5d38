// SPDX-License-Identifier: Apache-2.0
// The controller platforms as the tool knows them: one row each, read by
// platform detection, the help's limit notes and fwupdate's image names.
// The masks the command table uses are worked out from the rows.
#pragma once

#include "zep/zepctlxt.h"

namespace zep::xt {

struct PlatformRow {
  int bit;                // the card_type bit
  unsigned zepType;       // idZepType (object 1.2)
  const char *zepName;    // looked for in idZepName (object 1.6) when the type is
                          // shared; null when the type alone settles the platform
  int number;             // GENPLATTYPE (object 17.7)
  const char *label;      // the help's name for it; null: never named
  const char *imageName;  // the only firmware image file name it takes
};

// In the order the help's limit notes name the platforms. Korva III/XT has no
// GENPLATTYPE of its own: it reports Korva 3's number and takes its image.
inline constexpr PlatformRow kPlatforms[] = {
    {CARD_KORVA3, 3, nullptr, 1, "Korva 3", "firmimg.bin"},
    {CARD_KORVA4, 5, nullptr, 5, "Korva 4", "firmimg.dm1"},
    {CARD_PELO_O, 4, "Pelo/O", 2, "Pelo/O", "firmimg.rm1"},
    {CARD_PELO, 4, "Pelo", 3, "Pelo", "firmimg.bm1"},
    {CARD_PELO_MC, 4, "Pelo/MC", 4, "Pelo/MC", "firmimg.cm1"},
    {CARD_KORVA3XT, 4, "Korva III/XT", 1, nullptr, "firmimg.bin"},
};

// The row of one platform bit; a bit without a row does not compile where a
// constant is needed.
constexpr const PlatformRow &platformRow(int bit) {
  for (const PlatformRow &row : kPlatforms)
    if (row.bit == bit) return row;
  throw "no platform row for this bit";
}

// The first row with this GENPLATTYPE, or null.
constexpr const PlatformRow *platformByNumber(unsigned long number) {
  for (const PlatformRow &row : kPlatforms)
    if (static_cast<unsigned long>(row.number) == number) return &row;
  return nullptr;
}

// The platform an idZepType settles alone, or null (a shared type, or none).
constexpr const PlatformRow *platformByType(unsigned long type) {
  for (const PlatformRow &row : kPlatforms)
    if (row.zepName == nullptr && row.zepType == type) return &row;
  return nullptr;
}

constexpr int allPlatformBits() {
  int bits = 0;
  for (const PlatformRow &row : kPlatforms) bits |= row.bit;
  return bits;
}

// A card mask of every platform but `bit`; the bits above the platforms' stay set.
constexpr int everyPlatformBut(int bit) { return CARD_ALL & ~bit; }

// The idZepType the platforms told apart by name share; its default reading
// before the name is read is Pelo/MC.
inline constexpr unsigned kSharedZepType = platformRow(CARD_PELO_MC).zepType;

inline constexpr int kNotKorva4 = everyPlatformBut(CARD_KORVA4);

static_assert(kNotKorva4 == 0xffbf);
static_assert(allPlatformBits() == 0x5f);
static_assert((allPlatformBits() & ~CARD_ALL) == 0);
static_assert(kSharedZepType == 4);
static_assert(platformByNumber(1)->bit == CARD_KORVA3);
static_assert(platformByType(3)->bit == CARD_KORVA3 && platformByType(5)->bit == CARD_KORVA4);
static_assert(platformByType(kSharedZepType) == nullptr);

}  // namespace zep::xt
