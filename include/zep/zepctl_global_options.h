// SPDX-License-Identifier: Apache-2.0
// The global options of zepctl: the grammar both the host and the extension
// scan, and the lines the host's usage shows, from one row per option.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace zep {

struct GlobalOption {
  char letter;
  bool takesArgument;
  // The scan reads the option's argument again as options (-S): the rest of
  // its word, or else the next word.
  bool givesBack;
  const char *argumentName;  // as the usage names the argument
  const char *help;
};

// In the order the usage lists them.
inline constexpr GlobalOption kGlobalOptions[] = {
    {'v', true, false, "MASK", "levels shown on standard output, 0-7: 1 output, 2 errors, 4 notes (default 3)"},
    {'l', true, false, "MASK", "levels written to the debug log, 0-7 (default 0: none)"},
    {'L', true, false, "FILE", "the debug log file (default zepctl.log)"},
    {'t', true, false, "VALUE", "transport time-out, hexadecimal"},
    {'r', true, false, "ADDR[:PORT]", "a remote card (port 5869 by default; an IPv6 address in brackets)"},
    {'u', true, false, "USER", "the remote user name"},
    {'p', true, false, "PASSWORD", "the remote password"},
    {'i', false, false, "", "user name and password typed at the terminal"},
    {'S', true, true, "", "passed on to the controller library"},
    {'d', false, false, "", "accepted and ignored"},
    {'b', false, false, "", "ends the invocation at once with status 255"},
};

// The option string of the scanner ("v:l:...").
inline constexpr auto kGlobalOptionLetters = [] {
  std::array<char, 2 * std::size(kGlobalOptions) + 1> letters{};
  std::size_t n = 0;
  for (const GlobalOption &option : kGlobalOptions) {
    letters[n++] = option.letter;
    if (option.takesArgument) letters[n++] = ':';
  }
  return letters;
}();

// The row of a letter, or null.
inline const GlobalOption *findGlobalOption(char letter) {
  for (const GlobalOption &option : kGlobalOptions)
    if (option.letter == letter) return &option;
  return nullptr;
}

}  // namespace zep
