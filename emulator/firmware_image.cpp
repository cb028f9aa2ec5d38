// SPDX-License-Identifier: Apache-2.0
#include "emulator/firmware_image.h"

#include <array>
#include <cstring>
#include <string>

#include "emulator/config_write.h"

#include "emulator/sha256.h"

namespace zep::emu {

namespace {

// Builds and checks firmware images held whole in memory. buildImage lays out a header at fixed
// offsets and appends the payload; inspectImage reads the same offsets back, going from the cheap
// header tests to the digest, and checkImageFor adds the platform test on top. The outcome travels
// as the fault in an ImageInfo, which imageFaultText turns into words.
constexpr char kMagic[8] = {'Z', 'E', 'P', 'F', 'W', 'I', 'M', 'G'};
constexpr std::size_t kRevisionAt = 8, kPlatformAt = 12, kVersionAt = 16, kLengthAt = 48, kDigestAt = 56;
constexpr std::size_t kDigestSize = kSha256Size;

// Writes the low byte first, into space that must already exist: 300 in 4 bytes becomes 2c 01 00
// 00.
void putLe(std::string &out, std::size_t at, uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// higher bytes of the value.
uint64_t getLe(std::string_view in, std::size_t at, std::size_t bytes) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

std::array<unsigned char, kDigestSize> digestOf(std::string_view bytes) { return sha256(bytes); }

struct FaultText {
  ImageFault fault;
  const char *text;
};

constexpr FaultText kFaultTexts[] = {
    {ImageFault::None, "image is valid"},
    {ImageFault::TooShort, "image is truncated"},
    {ImageFault::BadMagic, "not a firmware image"},
    {ImageFault::BadRevision, "unsupported image format"},
    {ImageFault::BadLength, "image length mismatch"},
    {ImageFault::BadChecksum, "image checksum mismatch"},
    {ImageFault::WrongPlatform, "image is for another platform"},
};

// The version as the card and the tools show it (getsysinfo, fwver, image
// show): an image comes from anywhere, so a control character in it, C1
// controls in UTF-8 too, is shown as '?'.
std::string shownVersion(std::string_view raw) {
  std::string version(raw);
  // A C1 control is two bytes in UTF-8, the first of them 0xc2, and both give way to one '?'. Each
  // pass removes one control character, so the search ends.
  for (std::size_t at = config::firstControlCharacter(version); at != std::string::npos;
       at = config::firstControlCharacter(version))
    version.replace(at, static_cast<unsigned char>(version[at]) == 0xc2 ? 2 : 1, "?");
  return version;
}

}  // namespace

std::string buildImage(uint32_t platform, std::string_view version, std::string_view payload) {
  // Filling the header with NULs pads a short version and leaves the last byte of its field 0, as
  // at most 31 characters are copied.
  std::string image(kImageHeaderSize, '\0');
  std::memcpy(image.data(), kMagic, sizeof kMagic);
  putLe(image, kRevisionAt, kImageFormatRevision, 4);
  putLe(image, kPlatformAt, platform, 4);
  const std::string_view kept = version.substr(0, kImageVersionMax);
  std::memcpy(image.data() + kVersionAt, kept.data(), kept.size());
  putLe(image, kLengthAt, payload.size(), 8);
  const auto digest = digestOf(payload);
  std::memcpy(image.data() + kDigestAt, digest.data(), digest.size());
  image.append(payload);
  return image;
}

static ImageInfo faulty(ImageFault fault) {
  ImageInfo info;
  info.fault = fault;
  return info;
}

ImageInfo inspectImage(std::string_view image) {
  ImageInfo info;
  if (image.size() < kImageHeaderSize) return faulty(ImageFault::TooShort);
  if (std::memcmp(image.data(), kMagic, sizeof kMagic) != 0) return faulty(ImageFault::BadMagic);
  if (getLe(image, kRevisionAt, 4) != kImageFormatRevision) return faulty(ImageFault::BadRevision);
  info.platform = static_cast<uint32_t>(getLe(image, kPlatformAt, 4));
  const std::string_view version = image.substr(kVersionAt, kImageVersionMax + 1);
  // The length is bounded at 31, so a field with no NUL in it still ends inside the header.
  info.version = shownVersion(std::string_view(version.data(), strnlen(version.data(), kImageVersionMax)));
  info.payloadSize = getLe(image, kLengthAt, 8);
  const std::string_view payload = image.substr(kImageHeaderSize);
  // From here on the info keeps platform and version along with the fault, while the earlier
  // faults return an otherwise empty one. A 1088-byte image must state a payload of 1000.
  if (info.payloadSize != payload.size()) {
    info.fault = ImageFault::BadLength;
    return info;
  }
  const auto digest = digestOf(payload);
  if (std::memcmp(digest.data(), image.data() + kDigestAt, digest.size()) != 0) info.fault = ImageFault::BadChecksum;
  return info;
}

ImageInfo checkImageFor(std::string_view image, uint32_t platform) {
  ImageInfo info = inspectImage(image);
  // An earlier fault is kept, so a damaged image is reported as damaged and not as built for
  // another platform.
  if (info.ok() && info.platform != platform) info.fault = ImageFault::WrongPlatform;
  return info;
}

const char *imageFaultText(ImageFault fault) {
  for (const FaultText &row : kFaultTexts) {
    if (row.fault == fault) return row.text;
  }
  return "image is not usable";
}

std::string fillerPayload(std::size_t size, uint32_t seed) {
  // xorshift32: cheap, and any bytes will do as long as they repeat.
  std::string payload(size, '\0');
  // xorshift never leaves zero, so a start of 0 would give a payload of NULs; seed 0 gets a
  // nonzero start for that reason.
  uint32_t x = seed == 0 ? 0x9e3779b9u : seed;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    payload[i] = static_cast<char>(x & 0xff);
  }
  return payload;
}

}  // namespace zep::emu
