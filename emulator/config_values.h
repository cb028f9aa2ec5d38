// SPDX-License-Identifier: Apache-2.0
// Whether the card takes a value for a configuration object: the form and
// length its value type allows, then the object's own rule (config_model.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "emulator/config_model.h"
#include "emulator/platform.h"

namespace zep::emu::config {

// Why the card refuses `value` for the object; empty when it takes it. An
// empty anchor value is taken whatever the anchor: it frees the entry.
std::string valueProblem(const Group &group, const Object &object, std::string_view value,
                         const PlatformProfile &platform);

// The rates the platform's serial ports run at, in ascending order.
std::span<const std::uint32_t> serialRates(const PlatformProfile &platform);

}  // namespace zep::emu::config
