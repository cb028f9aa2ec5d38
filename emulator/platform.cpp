// SPDX-License-Identifier: Apache-2.0
#include "emulator/platform.h"

namespace zep::emu {

namespace {

// The type/name/number triple is what the tool's platform detection reads:
// type 3 and 5 settle it at once, type 4 is told apart by name.
constexpr PlatformProfile kProfiles[] = {
    {"korva3", kKorva3, "0x03", "Korva 3", "1", "3.20", "07", 3, false},
    {"korva3xt", kKorva3Xt, "0x04", "Korva III/XT", "1", "3.35", "11", 3, false},
    {"pelo-o", kPeloO, "0x04", "Pelo/O", "2", "2.45", "03", 3, false},
    {"pelo", kPelo, "0x04", "Pelo", "3", "2.50", "05", 3, false},
    {"pelo-mc", kPeloMc, "0x04", "Pelo/MC", "4", "2.60", "02", 3, true},
    {"korva4", kKorva4, "0x05", "Korva 4", "5", "4.10", "18", 4, false},
};

}  // namespace

std::span<const PlatformProfile> platformProfiles() { return kProfiles; }

const PlatformProfile *findPlatform(std::string_view name) {
  for (const auto &p : kProfiles)
    if (p.name == name) return &p;
  return nullptr;
}

const PlatformProfile &defaultPlatform() { return kProfiles[0]; }

}  // namespace zep::emu
