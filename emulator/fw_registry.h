// SPDX-License-Identifier: Apache-2.0
// The firmware modules of the emulated card, in the order their commands are
// looked up and listed.
#pragma once

#include <span>
#include <string_view>

#include "emulator/fw_module.h"

namespace zep::emu {

std::span<const FwModule *const> fwModules();

// The command row for a word (exact match), or null.
const FwCommand *findFwCommand(std::string_view word);

}  // namespace zep::emu
