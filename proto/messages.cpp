// SPDX-License-Identifier: Apache-2.0
#include "proto/messages.h"

#include <openssl/crypto.h>

namespace zep::proto {

// Pairs of functions that turn each message struct into payload bytes and back. The payload
// carries no field names or tags, so both halves of a pair must keep the same fields in the same
// order; two swapped i32 fields would still decode, with wrong values. A failed Reader hands out
// zeros and empty strings, so read() may return true on a short payload, and decode() then rejects
// it through Reader::done(). The wipe overloads clear buffers once their contents are no longer
// needed.
void write(Writer& w, const TransportKindReply& m) { w.i32(m.status).i32(m.kind); }
bool read(Reader& r, TransportKindReply& m) {
  m.status = r.i32();
  m.kind = r.i32();
  return true;
}

void write(Writer& w, const LoginRequest& m) { w.i32(m.transportKind).str(m.user).str(m.password); }
// The writer does not enforce kMaxName, so a 256-byte password is encoded whole and then refused
// here by Reader::str, which fails the entire decode.
bool read(Reader& r, LoginRequest& m) {
  m.transportKind = r.i32();
  m.user = r.str(kMaxName);
  m.password = r.str(kMaxName);
  return true;
}

void write(Writer& w, const LoginReply& m) { w.i32(m.status).u32(m.privilege).str(m.text); }
bool read(Reader& r, LoginReply& m) {
  m.status = r.i32();
  m.privilege = r.u32();
  m.text = r.str(kMaxText);
  return true;
}

void write(Writer& w, const Hello& m) { w.i32(m.transportKind); }
bool read(Reader& r, Hello& m) {
  m.transportKind = r.i32();
  return true;
}

// The entry count goes out ahead of the entries because the reader sizes its vector from it.
// Nothing here caps it: a list of more than kMaxIdentityValues is written but will not decode.
void write(Writer& w, const LoginReplyV2& m) {
  w.i32(m.status).u32(m.privilege).str(m.text).u32(static_cast<std::uint32_t>(m.identity.size()));
  for (const IdentityValue& v : m.identity) {
    w.i32(v.group).i32(v.object).i32(v.index).i32(v.status).i32(v.fwStatus).str(v.value);
  }
}
bool read(Reader& r, LoginReplyV2& m) {
  m.status = r.i32();
  m.privilege = r.u32();
  m.text = r.str(kMaxText);
  const std::uint32_t count = r.u32();
  // Must come before resize(), so that a number from the wire cannot decide how much is allocated:
  // 8 passes, 9 ends the decode. A count that could not be read arrives as 0 and is caught later
  // by done().
  if (count > kMaxIdentityValues) return false;
  m.identity.resize(count);
  for (IdentityValue& v : m.identity) {
    v.group = r.i32();
    v.object = r.i32();
    v.index = r.i32();
    v.status = r.i32();
    v.fwStatus = r.i32();
    v.value = r.str(kMaxName);
  }
  return true;
}

void write(Writer& w, const CommandRequest& m) { w.i32(m.type).i32(m.replyCapacity).str(m.line); }
bool read(Reader& r, CommandRequest& m) {
  m.type = r.i32();
  m.replyCapacity = r.i32();
  m.line = r.str(kMaxText);
  return true;
}

void write(Writer& w, const CommandReply& m) { w.i32(m.status).i32(m.fwCode).str(m.reply); }
bool read(Reader& r, CommandReply& m) {
  m.status = r.i32();
  m.fwCode = r.i32();
  m.reply = r.str(kMaxText);
  return true;
}

void write(Writer& w, const ObjectGetRequest& m) {
  w.i32(m.type).i32(m.group).i32(m.object).i32(m.index).i32(m.capacity);
}
bool read(Reader& r, ObjectGetRequest& m) {
  m.type = r.i32();
  m.group = r.i32();
  m.object = r.i32();
  m.index = r.i32();
  m.capacity = r.i32();
  return true;
}

void write(Writer& w, const ObjectGetReply& m) { w.i32(m.status).i32(m.fwStatus).str(m.value); }
bool read(Reader& r, ObjectGetReply& m) {
  m.status = r.i32();
  m.fwStatus = r.i32();
  m.value = r.str(kMaxText);
  return true;
}

void write(Writer& w, const ObjectSetRequest& m) { w.i32(m.type).i32(m.group).i32(m.object).i32(m.index).str(m.value); }
bool read(Reader& r, ObjectSetRequest& m) {
  m.type = r.i32();
  m.group = r.i32();
  m.object = r.i32();
  m.index = r.i32();
  m.value = r.str(kMaxText);
  return true;
}

void write(Writer& w, const ObjectSetReply& m) { w.i32(m.status).i32(m.fwStatus); }
bool read(Reader& r, ObjectSetReply& m) {
  m.status = r.i32();
  m.fwStatus = r.i32();
  return true;
}

void write(Writer& w, const HostParamRequest& m) { w.i32(m.op).i32(m.type).i32(m.a).i32(m.b).str(m.text); }
bool read(Reader& r, HostParamRequest& m) {
  m.op = r.i32();
  m.type = r.i32();
  m.a = r.i32();
  m.b = r.i32();
  m.text = r.str(kMaxName);
  return true;
}

void write(Writer& w, const StatusReply& m) { w.i32(m.status); }
bool read(Reader& r, StatusReply& m) {
  m.status = r.i32();
  return true;
}

void write(Writer& w, const FileRequest& m) { w.i32(m.type).str(m.name).u32(m.size); }
bool read(Reader& r, FileRequest& m) {
  m.type = r.i32();
  m.name = r.str(kMaxName);
  m.size = r.u32();
  return true;
}

void write(Writer& w, const FileData& m) { w.bytes(m.data); }
// A block longer than kFileChunk is refused whole, not cut, so the sender has to split a file into
// chunks of at most that size.
bool read(Reader& r, FileData& m) {
  m.data = r.bytes(kFileChunk);
  return true;
}

void write(Writer& w, const ErrorReply& m) { w.i32(m.status).str(m.text); }
bool read(Reader& r, ErrorReply& m) {
  m.status = r.i32();
  m.text = r.str(kMaxText);
  return true;
}

// OPENSSL_cleanse is used because the compiler may drop a plain memset on memory about to be
// discarded. It has to run before clear(), which sets size() to 0. Only size() bytes are
// overwritten, so call this before shrinking the buffer.
void wipe(Bytes& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace zep::proto
