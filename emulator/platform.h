// SPDX-License-Identifier: Apache-2.0
// The six controller platforms the emulator can play, as constant records.
#pragma once

#include <span>
#include <string_view>

namespace zep::emu {

// Platform bits, the same values the tool uses for its card masks, so that a
// firmware command's platform set reads like the tool's table.
enum PlatformBit : unsigned {
  kPeloO = 0x01,
  kPelo = 0x02,
  kPeloMc = 0x04,
  kKorva3 = 0x08,
  kKorva3Xt = 0x10,
  kKorva4 = 0x40,
  kAllPlatforms = kPeloO | kPelo | kPeloMc | kKorva3 | kKorva3Xt | kKorva4,
};

struct PlatformProfile {
  std::string_view name;            // as zepd takes it: korva3, pelo-mc, ...
  unsigned bit;                     // one PlatformBit
  std::string_view zepType;         // object 1.2 idZepType, hexadecimal text
  std::string_view zepName;         // object 1.6 idZepName
  std::string_view platformNumber;  // object 17.7 and property GENPLATTYPE
  std::string_view firmwareRevision;
  std::string_view firmwareBuild;
  int remoteTransportKind;  // 3, or 4 for the newer transport
  bool modular;             // a chassis of modules (LEDs, module info, sensors)
};

std::span<const PlatformProfile> platformProfiles();
// Null when the name is not one of the six.
const PlatformProfile *findPlatform(std::string_view name);
const PlatformProfile &defaultPlatform();

}  // namespace zep::emu
