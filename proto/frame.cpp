// SPDX-License-Identifier: Apache-2.0
#include "proto/frame.h"

#include <algorithm>
#include <cstring>

namespace zep::proto {
namespace {

// Builds outgoing frames and cuts a received byte stream back into frames, assembling integers
// byte by byte so the host's byte order and alignment do not matter. Received bytes collect in one
// buffer, and start_ marks how far they have been handed out. The header at start_ is judged after
// each feed and each frame taken, so next() can rely on a length within kMaxPayload. An error
// stays set: from then on feed() ignores its data and next() returns nothing.
std::uint32_t load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void store16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

Bytes encodeFrame(std::uint16_t kind, std::span<const std::uint8_t> payload) {
  Bytes out;
  out.reserve(kHeaderSize + payload.size());
  for (std::uint8_t byte : kMagic) out.push_back(byte);
  store16(out, kVersion);
  store16(out, kind);
  // Callers must keep the payload within kMaxPayload, as the decoder answers a larger length with
  // tooLarge.
  auto length = static_cast<std::uint32_t>(payload.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
  const size_t header = out.size();
  out.resize(header + payload.size());
  // An empty span may carry a null pointer, which memcpy must not be given.
  if (!payload.empty()) std::memcpy(out.data() + header, payload.data(), payload.size());
  return out;
}

const char* frameErrorText(FrameError error) {
  switch (error) {
    case FrameError::none: return "no error";
    case FrameError::badMagic: return "not a protocol frame";
    case FrameError::badVersion: return "unsupported protocol version";
    case FrameError::tooLarge: return "frame larger than allowed";
  }
  return "unknown frame error";
}

void FrameDecoder::feed(std::span<const std::uint8_t> data) {
  if (error_ != FrameError::none) return;
  // Drop what was handed out already before the buffer grows.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    // Waiting until half is used up means no more bytes are moved than dropped: with 60 of 100
    // handed out, 40 move.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  checkHeader();
}

// Judges a header as soon as its bytes are in, so a bad peer is cut off
// without waiting for a payload it may never send.
void FrameDecoder::checkHeader() {
  const std::size_t have = pending();
  const std::uint8_t* head = buffer_.data() + start_;
  // Only the bytes present are compared: "ZE" passes for now, while "ZX" fails at two bytes.
  if (have > 0 && std::memcmp(head, kMagic, std::min(have, sizeof kMagic)) != 0) {
    error_ = FrameError::badMagic;
  } else if (have >= 6 && load16(head + 4) != kVersion) {
    error_ = FrameError::badVersion;
  } else if (have >= kHeaderSize && load32(head + 8) > kMaxPayload) {
    error_ = FrameError::tooLarge;
  }
}

std::optional<Frame> FrameDecoder::next() {
  if (error_ != FrameError::none || pending() < kHeaderSize) return std::nullopt;
  const std::uint8_t* head = buffer_.data() + start_;
  const std::size_t length = load32(head + 8);
  // A payload of 5 needs 17 pending bytes; until then nothing is consumed.
  if (pending() < kHeaderSize + length) return std::nullopt;
  Frame frame;
  frame.kind = load16(head + 6);
  frame.payload.assign(head + kHeaderSize, head + kHeaderSize + length);
  start_ += kHeaderSize + length;
  // One feed may bring several frames, so the following header is judged here, before another
  // next() uses its length.
  checkHeader();
  return frame;
}

}  // namespace zep::proto
