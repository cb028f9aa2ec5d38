// SPDX-License-Identifier: Apache-2.0
// The one JSON document of a --json invocation: the same envelope for every
// subcommand, the parsed data for those that have a parser.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/library_status.h"
#include "json/parser.h"

namespace zep::json {

// The envelope's format; raised only when a published field changes
// meaning (fields are added, never renamed or removed).
constexpr int kFormatVersion = 1;

struct Outcome {
  std::vector<std::string> words;  // the invocation's words without the program name
  int status = 0;                  // the exit status, 0-255
  int result = 0;                  // what the extension returned, before the 8 bits
  std::string_view output;         // what the extension printed (not owned)
  bool cut = false;                // the output was longer than the capture keeps
};

Json buildDocument(const Outcome &outcome, const StatusText &statusText);
// buildDocument's document as its compact dump writes it (text that is not
// UTF-8 replaced by U+FFFD), without building the tree of the raw lines.
std::string documentText(const Outcome &outcome, const StatusText &statusText);
// The same text and then `tail`, handed to `emit` in pieces.
void writeDocument(const Outcome &outcome, const StatusText &statusText,
                   const std::function<void(std::string_view)> &emit, std::string_view tail = {});

}  // namespace zep::json
