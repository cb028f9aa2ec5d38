// SPDX-License-Identifier: Apache-2.0
// The card's firmware image format, shared by the emulated card (which checks
// an image before programming it) and `zepd image build` (which makes one).
//
// An image is a fixed 88-byte header followed by the payload; every number
// is little-endian:
//
//   offset  size  field
//        0     8  magic "ZEPFWIMG"
//        8     4  format revision, 1
//       12     4  platform number (GENPLATTYPE) the image is built for
//       16    32  firmware version text, NUL-padded (at most 31 characters)
//       48     8  payload length in bytes
//       56    32  SHA-256 of the payload
//       88     …  payload
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zep::emu {

inline constexpr std::size_t kImageHeaderSize = 88;
inline constexpr std::size_t kImageVersionMax = 31;
inline constexpr uint32_t kImageFormatRevision = 1;

enum class ImageFault {
  None,
  TooShort,      // smaller than the header
  BadMagic,      // not a firmware image
  BadRevision,   // a format revision this card does not read
  BadLength,     // payload length differs from what follows the header
  BadChecksum,   // payload does not match its SHA-256
  WrongPlatform  // built for another platform (only from checkImageFor)
};

struct ImageInfo {
  ImageFault fault = ImageFault::None;
  uint32_t platform = 0;
  std::string version;  // as shown: a control character is a '?'
  uint64_t payloadSize = 0;
  [[nodiscard]] bool ok() const { return fault == ImageFault::None; }
};

// The whole image for `payload`; the version is cut to 31 characters.
std::string buildImage(uint32_t platform, std::string_view version, std::string_view payload);

// Reads and checks the header and the payload checksum.
ImageInfo inspectImage(std::string_view image);

// inspectImage, and the platform must be `platform`.
ImageInfo checkImageFor(std::string_view image, uint32_t platform);

// A short text for the card's status replies ("checksum mismatch" ...).
const char *imageFaultText(ImageFault fault);

// A payload of `size` bytes that is the same for the same seed, so images of
// any size can be made without shipping one.
std::string fillerPayload(std::size_t size, uint32_t seed);

}  // namespace zep::emu
