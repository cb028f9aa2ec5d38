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

// Runs one command line. The reply text never exceeds kMaxReply bytes.
FwReply interpret(FwContext &context, std::string_view line);

}  // namespace zep::emu
