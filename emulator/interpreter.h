// SPDX-License-Identifier: Apache-2.0
// Firmware command lines in, replies and return codes out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "emulator/fw_module.h"

namespace zep::emu {

// Words of a command line: the tool sends every word followed by a blank.
std::vector<std::string> tokenize(std::string_view line);

// The words joined by single blanks, the form fault rules are matched on.
std::string normalizedLine(std::string_view line);

// What running the line asks of a remote login, from the command's row (or
// its sub-verb's). A line without words, or the tool's overlong-line mark,
// runs nothing and needs only the login.
FwLineNeed lineNeed(std::string_view line);

// The firmware's answer to a command word it does not know.
FwReply unknownCommand();

// Runs one command line. The reply text never exceeds kMaxReply bytes.
FwReply interpret(FwContext &context, std::string_view line);

}  // namespace zep::emu
