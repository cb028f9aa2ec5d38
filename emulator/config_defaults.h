// SPDX-License-Identifier: Apache-2.0
// What a new card holds in its configuration database.
#pragma once

#include <string>

#include "emulator/config_model.h"
#include "emulator/platform.h"

namespace zep::emu::config {

// The value object `object` of entry `index` (0 for a plain group) starts with.
std::string defaultValue(const Group &group, const Object &object, int index, const PlatformProfile &platform);

}  // namespace zep::emu::config
