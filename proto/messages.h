// SPDX-License-Identifier: Apache-2.0
// Messages of the remote controller protocol: one request frame per library
// call, answered by one reply frame of the request's kind with kReplyBit set
// (file transfers stream kFileData frames closed by kFileEnd). A connection
// may ask for the transport kind before logging in; everything else needs a
// login first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/frame.h"
#include "proto/wire.h"

namespace zep::proto {

enum Kind : std::uint16_t {
  kTransportKind = 0x01,
  kLogin = 0x02,
  kCommand = 0x03,
  kObjectGet = 0x04,
  kObjectSet = 0x05,
  kHostParam = 0x06,
  kFileGet = 0x07,
  kFilePut = 0x08,
  kFileData = 0x09,
  kFileEnd = 0x0a,
  kBye = 0x0b,
  // Revision 2: the server's first frame, unasked (revision.h).
  kHello = 0x0c,
  // Sent by the server before it closes a connection it will not serve.
  kError = 0x7f,
  kReplyBit = 0x80,
};

// Operations of kHostParam, one for each host parameter the library hands
// the card, in the order of LibzepInterface's SetTimeOnKorva to SetOsTypeOnKorva.
enum HostParamOp : std::int32_t { kSetTime = 1, kSetHostname = 2, kSetOsName = 3, kSetOsType = 4 };

inline constexpr std::size_t kMaxText = kMaxPayload;
inline constexpr std::size_t kMaxName = 255;

struct TransportKindReply {
  std::int32_t status = 0, kind = 0;
};
struct LoginRequest {
  std::int32_t transportKind = 0;
  std::string user, password;
};
struct LoginReply {
  std::int32_t status = 0;
  std::uint32_t privilege = 0;
  std::string text;
};
struct Hello {
  std::int32_t transportKind = 0;
};
// One object read as the card answered it at the login.
struct IdentityValue {
  std::int32_t group = 0, object = 0, index = 0, status = 0, fwStatus = 0;
  std::string value;
};
inline constexpr std::size_t kMaxIdentityValues = 8;
// Revision 2's login reply: the identity values come with a successful
// login, none when the card could not vouch for them at that moment.
struct LoginReplyV2 {
  std::int32_t status = 0;
  std::uint32_t privilege = 0;
  std::string text;
  std::vector<IdentityValue> identity;
};
struct CommandRequest {
  std::int32_t type = 0, replyCapacity = 0;
  std::string line;
};
struct CommandReply {
  std::int32_t status = 0, fwCode = 0;
  std::string reply;
};
struct ObjectGetRequest {
  std::int32_t type = 0, group = 0, object = 0, index = 0, capacity = 0;
};
struct ObjectGetReply {
  std::int32_t status = 0, fwStatus = 0;
  std::string value;
};
struct ObjectSetRequest {
  std::int32_t type = 0, group = 0, object = 0, index = 0;
  std::string value;
};
struct ObjectSetReply {
  std::int32_t status = 0, fwStatus = 0;
};
struct HostParamRequest {
  std::int32_t op = 0, type = 0, a = 0, b = 0;
  std::string text;
};
struct StatusReply {
  std::int32_t status = 0;
};
struct FileRequest {
  std::int32_t type = 0;
  std::string name;
  std::uint32_t size = 0;
};
struct FileData {
  Bytes data;
};
struct ErrorReply {
  std::int32_t status = 0;
  std::string text;
};

#define ZEP_PROTO_MESSAGE(T)         \
  void write(Writer& w, const T& m); \
  [[nodiscard]] bool read(Reader& r, T& m);
ZEP_PROTO_MESSAGE(TransportKindReply)
ZEP_PROTO_MESSAGE(LoginRequest)
ZEP_PROTO_MESSAGE(LoginReply)
ZEP_PROTO_MESSAGE(Hello)
ZEP_PROTO_MESSAGE(LoginReplyV2)
ZEP_PROTO_MESSAGE(CommandRequest)
ZEP_PROTO_MESSAGE(CommandReply)
ZEP_PROTO_MESSAGE(ObjectGetRequest)
ZEP_PROTO_MESSAGE(ObjectGetReply)
ZEP_PROTO_MESSAGE(ObjectSetRequest)
ZEP_PROTO_MESSAGE(ObjectSetReply)
ZEP_PROTO_MESSAGE(HostParamRequest)
ZEP_PROTO_MESSAGE(StatusReply)
ZEP_PROTO_MESSAGE(FileRequest)
ZEP_PROTO_MESSAGE(FileData)
ZEP_PROTO_MESSAGE(ErrorReply)
#undef ZEP_PROTO_MESSAGE

template <class T>
Bytes encode(const T& message) {
  Writer w;
  write(w, message);
  return w.take();
}

// A payload decodes only when every field is there and nothing follows.
template <class T>
std::optional<T> decode(std::span<const std::uint8_t> payload) {
  Reader r(payload);
  T message;
  if (!read(r, message) || !r.done()) return std::nullopt;
  return message;
}

template <class T>
Bytes frameOf(std::uint16_t kind, const T& message) {
  return encodeFrame(kind, encode(message));
}

// Overwrites bytes that held a secret before they are released.
void wipe(Bytes& bytes);
void wipe(std::string& text);

}  // namespace zep::proto
