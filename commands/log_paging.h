// SPDX-License-Identifier: Apache-2.0
// What the log listings share: reading option numbers, building command
// lines, one checked exchange per page and the "[more]" prompt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/command_line.h"
#include "zep/zepctlxt.h"

namespace zep::logs {

// An option number as an unsigned 32-bit value with automatic base ("0x"
// hexadecimal, leading 0 octal, else decimal); text that is not a number
// reads as 0 and a value past 32 bits as the largest one.
uint32_t readNumber(const char *text);

using zep::runtime::CommandLine;

// A zero-filled reply buffer of SPADM_REPLY_LEN bytes from the heap.
struct FreeDeleter {
  void operator()(char *block) const;
};
using Buffer = std::unique_ptr<char[], FreeDeleter>;
Buffer allocateBuffer(std::size_t size);

// Sends `line` into `reply`. A transport failure or a nonzero firmware code
// is reported here; then the result is false and `status` holds what the
// handler returns.
[[nodiscard]] bool exchange(const std::string &line, char *reply, int &status);

// Prints "[more]" and reads one character: false when the user asked to stop.
[[nodiscard]] bool morePrompt();

// Prints an error text built from "%s" + `what` with the message header at
// level 2 and gives 255.
[[nodiscard]] int reportError(const char *what);

// The platform type decides between the firmware forms with and without
// "-R": false when the type could not be read (the reason is printed).
[[nodiscard]] bool platformTakesRawForm(bool &raw);

}  // namespace zep::logs
