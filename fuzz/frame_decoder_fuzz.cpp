// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any byte stream, cut at places the input itself picks,
// through the frame decoder and every message decoder zepd applies to a
// frame. Built with -DZEP_FUZZ=ON under clang; run for example as
//   build-fuzz/bin/frame_decoder_fuzz -max_total_time=300 -max_len=200000
#include <cstddef>
#include <cstdint>
#include <span>

#include "proto/frame.h"
#include "proto/messages.h"

namespace {

using namespace zep::proto;

void decodeAll(const Frame& frame) {
  std::span<const std::uint8_t> p(frame.payload);
  (void)decode<TransportKindReply>(p);
  (void)decode<LoginRequest>(p);
  (void)decode<LoginReply>(p);
  (void)decode<Hello>(p);
  (void)decode<LoginReplyV2>(p);
  (void)decode<CommandRequest>(p);
  (void)decode<CommandReply>(p);
  (void)decode<ObjectGetRequest>(p);
  (void)decode<ObjectGetReply>(p);
  (void)decode<ObjectSetRequest>(p);
  (void)decode<ObjectSetReply>(p);
  (void)decode<HostParamRequest>(p);
  (void)decode<StatusReply>(p);
  (void)decode<FileRequest>(p);
  (void)decode<FileData>(p);
  (void)decode<ErrorReply>(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the pieces the stream arrives in.
  const std::size_t piece = 1 + data[0] % 61;
  FrameDecoder decoder;
  for (std::size_t at = 1; at < size; at += piece) {
    std::size_t n = size - at < piece ? size - at : piece;
    decoder.feed({data + at, n});
    while (auto frame = decoder.next()) decodeAll(*frame);
    if (decoder.error() != FrameError::none) break;
  }
  return 0;
}
