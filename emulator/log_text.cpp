// SPDX-License-Identifier: Apache-2.0
#include "emulator/log_text.h"

#include <algorithm>

namespace zep::emu {

namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// A C1 control encoded in UTF-8: 0xc2 then 0x80 to 0x9f.
bool isC1At(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

void appendEscaped(std::string &out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

// The length of the UTF-8 sequence that `lead` begins (1 for anything else),
// so a cut never splits a character.
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xf0 && lead <= 0xf7) return 4;
  if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
  if (lead >= 0xc0) return 2;
  return 1;
}

bool isContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

}  // namespace

std::string loggedText(std::string_view text, std::size_t limit, LineEnds lineEnds) {
  std::string out;
  out.reserve(std::min(limit, text.size()));
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::string piece;
    std::size_t used = 1;
    if (byte == '\n' && lineEnds == LineEnds::kKeep) {
      piece = "\n";
    } else if (isControl(byte)) {
      appendEscaped(piece, byte);
    } else if (isC1At(text, at)) {
      appendEscaped(piece, byte);
      appendEscaped(piece, static_cast<unsigned char>(text[at + 1]));
      used = 2;
    } else {
      used = sequenceLength(byte);
      // A sequence cut short by the end of the text or by a byte that does
      // not continue it is kept byte by byte.
      for (std::size_t k = 1; k < used; ++k)
        if (at + k >= text.size() || !isContinuation(static_cast<unsigned char>(text[at + k]))) used = 1;
      piece = text.substr(at, used);
    }
    if (out.size() + piece.size() > limit) break;
    out += piece;
    at += used;
  }
  return out;
}

}  // namespace zep::emu
