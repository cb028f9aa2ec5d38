// SPDX-License-Identifier: Apache-2.0
#include "proto/wire.h"

namespace zep::proto {

// Appends payload fields to a byte vector and reads them back. Strings and byte blocks are a u32
// length followed by the raw bytes: "ab" becomes 02 00 00 00 61 62. Reads go through take(), which
// alone advances pos_ and refuses everything once failed_ is set.
Writer& Writer::u32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
  return *this;
}

Writer& Writer::str(std::string_view text) {
  u32(static_cast<std::uint32_t>(text.size()));
  out_.insert(out_.end(), text.begin(), text.end());
  return *this;
}

Writer& Writer::bytes(std::span<const std::uint8_t> data) {
  u32(static_cast<std::uint32_t>(data.size()));
  out_.insert(out_.end(), data.begin(), data.end());
  return *this;
}

std::span<const std::uint8_t> Reader::take(std::size_t count) {
  // Comparing with what is left, instead of adding count to pos_, cannot overflow, as pos_ never
  // passes the end.
  if (failed_ || count > data_.size() - pos_) {
    failed_ = true;
    return {};
  }
  auto part = data_.subspan(pos_, count);
  pos_ += count;
  return part;
}

std::uint32_t Reader::u32() {
  auto part = take(4);
  // Four bytes were asked for, so an empty span here can only mean failure.
  if (part.empty()) return 0;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | part[static_cast<std::size_t>(i)];
  return value;
}

std::string Reader::str(std::size_t maxLength) {
  std::uint32_t length = u32();
  if (length > maxLength) {
    failed_ = true;
    return {};
  }
  auto part = take(length);
  return std::string(part.begin(), part.end());
}

Bytes Reader::bytes(std::size_t maxLength) {
  std::uint32_t length = u32();
  if (length > maxLength) {
    failed_ = true;
    return {};
  }
  auto part = take(length);
  return Bytes(part.begin(), part.end());
}

}  // namespace zep::proto
