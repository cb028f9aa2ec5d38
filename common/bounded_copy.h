// SPDX-License-Identifier: Apache-2.0
// A text into a caller's fixed buffer: cut to what fits, always ended by a
// NUL. The buffers of the library's table and of the extension's globals
// have fixed sizes that callers rely on; this is the one way into them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace zep::common {

// Copies as much of `text` as `capacity` bytes hold with the NUL after it;
// true when all of it fit. Nothing is written into a null buffer or one of
// no bytes.
inline bool boundedCopy(std::string_view text, char *out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return false;
  const std::size_t length = text.size() < capacity ? text.size() : capacity - 1;
  if (length > 0) std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return length == text.size();
}

// The table's buffer sizes are ints; one of zero or less holds nothing.
inline bool boundedCopy(std::string_view text, char *out, int capacity) {
  return boundedCopy(text, out, capacity > 0 ? static_cast<std::size_t>(capacity) : std::size_t{0});
}

template <std::size_t N>
bool boundedCopy(std::string_view text, char (&out)[N]) {
  return boundedCopy(text, out, N);
}

// All of `text` or nothing: false, and the buffer as it was, when it does
// not fit.
template <std::size_t N>
bool copyWhole(std::string_view text, char (&out)[N]) {
  if (text.size() >= N) return false;
  return boundedCopy(text, out, N);
}

}  // namespace zep::common
