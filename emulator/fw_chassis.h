// SPDX-License-Identifier: Apache-2.0
// The modules a card answers for: one "system" on a card in a server, the
// chassis and its modules on a modular chassis.
#pragma once

#include <span>
#include <string_view>

#include "emulator/platform.h"

namespace zep::emu {

struct CardModule {
  std::string_view name;
  std::string_view kind;
  std::string_view serviceTag;
  std::string_view assetTag;
};

std::span<const CardModule> cardModules(const PlatformProfile &platform);
const CardModule *findCardModule(const PlatformProfile &platform, std::string_view name);

}  // namespace zep::emu
