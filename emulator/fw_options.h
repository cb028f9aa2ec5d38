// SPDX-License-Identifier: Apache-2.0
// Option scanning for firmware commands, in the getopt manner the firmware
// uses: "-d -A" or "-dA", "x:" takes a value from the rest of the word or the
// next word. Words that are not options are kept as positional arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/fw_module.h"

namespace zep::emu {

struct FwOptions {
  std::map<char, std::string> values;  // every option seen; "" for a flag
  std::vector<std::string> positional;

  [[nodiscard]] bool has(char option) const { return values.count(option) != 0; }
  std::string value(char option) const {
    auto it = values.find(option);
    return it == values.end() ? std::string() : it->second;
  }
};

// On a bad option fills `error` with the firmware's reply text and gives nothing.
std::optional<FwOptions> scanFwOptions(FwArgs args, std::string_view letters, std::string &error);

// The usual "bad arguments" reply: the message and the command's usage line.
FwReply usageError(std::string_view message, std::string_view usage);

}  // namespace zep::emu
