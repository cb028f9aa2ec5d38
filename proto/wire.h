// SPDX-License-Identifier: Apache-2.0
// Field encoding inside a frame's payload: little-endian 32-bit integers and
// length-prefixed byte strings, read back with bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zep::proto {

using Bytes = std::vector<std::uint8_t>;

class Writer {
 public:
  Writer& u32(std::uint32_t value);
  Writer& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
  Writer& str(std::string_view text);
  Writer& bytes(std::span<const std::uint8_t> data);
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

// Reads fields in order; any read past the end, or a string longer than
// what is left, sets the failed state and yields zero values from then on.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint32_t u32();
  [[nodiscard]] std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::string str(std::size_t maxLength);
  Bytes bytes(std::size_t maxLength);
  // True when every read succeeded and the payload was used up exactly.
  [[nodiscard]] bool done() const { return !failed_ && pos_ == data_.size(); }

 private:
  std::span<const std::uint8_t> take(std::size_t count);
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace zep::proto
