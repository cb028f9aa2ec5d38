// SPDX-License-Identifier: Apache-2.0
// Help output goes out line by line through szMsgBuf, the buffer the help
// has always printed from.
#pragma once

#include <string_view>

namespace zep::xt {

// Copies `text` into szMsgBuf (cut to fit) and prints it at `level`.
void helpPrint(int level, std::string_view text);

}  // namespace zep::xt
