// SPDX-License-Identifier: Apache-2.0
// Help output goes out line by line through szMsgBuf, the buffer the help
// has always printed from.
#pragma once

#include <string_view>

namespace zep::xt {

// Copies `text` into szMsgBuf (cut to fit) and prints it at `level`.
void helpPrint(int level, std::string_view text);

// Runs the body of an exported help routine; should building a text run out
// of memory, the routine ends with `onFailure` instead of unwinding into C.
template <typename Body>
int helpGuarded(int onFailure, Body &&body) noexcept {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace zep::xt
