// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "proto/frame.h"
#include "proto/messages.h"

namespace zep::proto {
namespace {

// Joins the parts in order with nothing between them, the way frames sent one after another arrive
// on a stream.
Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Feeds the stream in pieces of `piece` bytes and collects the frames.
std::vector<Frame> cut(const Bytes& stream, std::size_t piece, FrameDecoder& decoder) {
  std::vector<Frame> frames;
  // `piece` must not be 0, or `at` would never advance. The decoder is the caller's, so its error
  // and leftover bytes can still be checked after the cut.
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    // The last piece may be shorter: 13 bytes in pieces of 5 go in as 5, 5 and 3. One feed can
    // complete several frames, so the decoder is drained before the next.
    decoder.feed({stream.data() + at, std::min(piece, stream.size() - at)});
    while (auto frame = decoder.next()) frames.push_back(std::move(*frame));
  }
  return frames;
}

TEST(Frame, StreamIsCutIntoTheSameFramesWhateverThePieces) {
  CommandRequest command{3, 4096, "getsysinfo -A"};
  Bytes big(kFileChunk, 0x5a);
  const Bytes stream =
      concat({frameOf(kCommand, command), encodeFrame(kTransportKind, {}), frameOf(kFileData, FileData{big})});
  // Pieces of one byte split every multi-byte field, while stream.size() hands over all three
  // frames in a single feed.
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{12}, std::size_t{4096}, stream.size()}) {
    FrameDecoder decoder;
    auto frames = cut(stream, piece, decoder);
    ASSERT_EQ(frames.size(), 3u) << "piece " << piece;
    EXPECT_EQ(decoder.error(), FrameError::none);
    EXPECT_EQ(frames[0].kind, kCommand);
    auto back = decode<CommandRequest>(frames[0].payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->line, "getsysinfo -A");
    EXPECT_EQ(back->replyCapacity, 4096);
    EXPECT_TRUE(frames[1].payload.empty());
    auto data = decode<FileData>(frames[2].payload);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, big);
    EXPECT_EQ(decoder.pending(), 0u);
  }
}

// The length field ends at byte 11, yet the first three cases hold 5, 2 and 6 bytes: a wrong magic
// or version is refused without waiting for the whole header.
TEST(Frame, BadHeadersAreRefusedAsSoonAsTheirBytesArrive) {
  struct Case {
    const char* name;
    Bytes bytes;
    FrameError expected;
  };
  Bytes wrongVersion = encodeFrame(kLogin, {});
  wrongVersion[4] = 2;
  Bytes tooLarge = encodeFrame(kLogin, {});
  std::uint32_t length = kMaxPayload + 1;
  // Puts the length in bytes 8 to 11, lowest byte first. No payload follows, so the refusal has to
  // come from the header alone.
  for (int i = 0; i < 4; ++i) tooLarge[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  const Case cases[] = {
      {"garbage", {'G', 'E', 'T', ' ', '/'}, FrameError::badMagic},
      {"one wrong byte", {'Z', 'X'}, FrameError::badMagic},
      {"other version", Bytes(wrongVersion.begin(), wrongVersion.begin() + 6), FrameError::badVersion},
      {"length over the maximum", tooLarge, FrameError::tooLarge},
  };
  for (const Case& c : cases) {
    FrameDecoder decoder;
    decoder.feed(c.bytes);
    EXPECT_FALSE(decoder.next()) << c.name;
    EXPECT_EQ(decoder.error(), c.expected) << c.name;
    // Nothing good comes out once the stream is bad.
    decoder.feed(encodeFrame(kTransportKind, {}));
    EXPECT_FALSE(decoder.next()) << c.name;
  }
}

// An incomplete frame is not an error: next() gives nothing and error() stays none, so the caller
// can tell "wait" from "give up".
TEST(Frame, TruncatedFrameWaitsForTheRest) {
  Bytes frame = frameOf(kCommand, CommandRequest{3, 10, "getniccfg"});
  FrameDecoder decoder;
  decoder.feed({frame.data(), frame.size() - 1});
  EXPECT_FALSE(decoder.next());
  EXPECT_EQ(decoder.error(), FrameError::none);
  decoder.feed({frame.data() + frame.size() - 1, 1});
  EXPECT_TRUE(decoder.next());
}

TEST(Messages, PayloadMustHoldExactlyTheFields) {
  Bytes good = encode(LoginRequest{3, "root", "secret"});
  ASSERT_TRUE(decode<LoginRequest>(good));
  Bytes trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(decode<LoginRequest>(trailing));
  // Cuts the payload at every length from 0 to one byte short, so the end falls inside each field
  // in turn.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(decode<LoginRequest>(std::span<const std::uint8_t>(good.data(), n))) << n;
  }
  // A string length that points past the payload, and a name over 255.
  Bytes lying = Writer().i32(3).u32(1000).take();
  // The string claims 1000 bytes and none follow.
  EXPECT_FALSE(decode<LoginRequest>(lying));
  EXPECT_FALSE(decode<LoginRequest>(encode(LoginRequest{3, std::string(256, 'a'), "x"})));
}

TEST(Messages, WipeClearsSecrets) {
  std::string password = "hunter2";
  // The payload carries its own copy of the password, so wiping the string alone would leave the
  // secret here.
  Bytes payload = encode(LoginRequest{3, "root", password});
  wipe(password);
  wipe(payload);
  EXPECT_TRUE(password.empty());
  EXPECT_TRUE(payload.empty());
}

}  // namespace
}  // namespace zep::proto
