// SPDX-License-Identifier: Apache-2.0
// The six controller platforms the emulator can play, as constant records.
#pragma once

#include <span>
#include <string_view>

#include "zep/platform_ids.h"

namespace zep::emu {

// Platform bits, the ones the tool uses for its card masks, so that a
// firmware command's platform set reads like the tool's table.
enum PlatformBit : unsigned {
  kPeloO = ZEP_PLATFORM_PELO_O,
  kPelo = ZEP_PLATFORM_PELO,
  kPeloMc = ZEP_PLATFORM_PELO_MC,
  kKorva3 = ZEP_PLATFORM_KORVA3,
  kKorva3Xt = ZEP_PLATFORM_KORVA3XT,
  kKorva4 = ZEP_PLATFORM_KORVA4,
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
