// SPDX-License-Identifier: Apache-2.0
// How a text goes into the card's logs: every text the ZEP log, the SEL and
// the trace log record passes through loggedText() at the record point, so
// no log ever holds a raw control byte and no record outgrows its limit.
//
// A control byte (0x00-0x1f, 0x7f, and the C1 controls U+0080-U+009F as
// UTF-8) is written as "\x" and two lowercase hex digits of each byte:
// a line end "\n" is kept as the four characters "\x0a", ESC as "\x1b",
// U+009B as "\xc2\x9b". Other bytes, backslashes included, are kept as they
// are. The result is cut to at most `limit` bytes, never inside an escape
// or a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zep::emu {

enum class LineEnds {
  kEscape,  // "\n" is escaped like any control byte: the text is one record
  kKeep,    // "\n" stays: the text is trace text, which may hold many lines
};

std::string loggedText(std::string_view text, std::size_t limit, LineEnds lineEnds = LineEnds::kEscape);

}  // namespace zep::emu
