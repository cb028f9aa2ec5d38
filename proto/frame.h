// SPDX-License-Identifier: Apache-2.0
// Frames of the remote controller protocol. Every frame is a 12-byte header,
// "ZEPF", a 16-bit version, a 16-bit message kind and a 32-bit payload
// length (all little-endian), followed by the payload. A peer that sends a
// bad magic, another version or a payload over kMaxPayload is cut off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "proto/wire.h"

namespace zep::proto {

inline constexpr std::uint8_t kMagic[4] = {'Z', 'E', 'P', 'F'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
// Large enough for one file chunk or a 4096-byte reply with its fields.
inline constexpr std::size_t kMaxPayload = 96 * 1024;
inline constexpr std::size_t kFileChunk = 64 * 1024;
inline constexpr std::uint16_t kDefaultPort = 5869;

struct Frame {
  std::uint16_t kind = 0;
  Bytes payload;
};

Bytes encodeFrame(std::uint16_t kind, std::span<const std::uint8_t> payload);

enum class FrameError { none, badMagic, badVersion, tooLarge };

const char* frameErrorText(FrameError error);

// Cuts a byte stream into frames. Bytes are fed as they arrive; next()
// hands out each complete frame. Once the stream is found bad, error() says
// why and no more frames come out.
class FrameDecoder {
 public:
  void feed(std::span<const std::uint8_t> data);
  std::optional<Frame> next();
  FrameError error() const { return error_; }
  // Bytes received but not yet handed out as a frame.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  void checkHeader();
  Bytes buffer_;
  std::size_t start_ = 0;
  FrameError error_ = FrameError::none;
};

}  // namespace zep::proto
