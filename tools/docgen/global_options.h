// SPDX-License-Identifier: Apache-2.0
// zepctl's global options as the man page and the completion present them.
#pragma once

#include <span>

namespace zep::docgen {

struct GlobalOption {
  const char *option;    // "-v"
  const char *argument;  // "level", or empty for a switch
  const char *text;      // the man page's description
  // What the completion offers for the argument: a file name, these words
  // (blank-separated), or nothing (a free value such as an address).
  enum class Completes { Nothing, File, Words } completes;
  const char *words;
};

std::span<const GlobalOption> globalOptions();

}  // namespace zep::docgen
