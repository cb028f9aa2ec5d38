// SPDX-License-Identifier: Apache-2.0
// Reads back an SNMP v2c trap message, for tests: version, community, PDU
// tag and the variable bindings with their values as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ssltest {

// Decodes the BER bytes of one datagram into a TrapMessage. readTlv cuts one element off a string
// and moves the caller's offset past it; readTrap applies it level by level, first to the message,
// then to the PDU inside it, then to the list of bindings, with a separate offset for each level.
// integerValue and oidText turn the raw contents into numbers and dotted text. Malformed structure
// gives an empty optional, never a half-filled message.
struct Tlv {
  unsigned char tag = 0;
  std::string value;
};

// One TLV at `at`, moving `at` past it; none when the bytes run out.
inline std::optional<Tlv> readTlv(const std::string &bytes, size_t &at) {
  if (at + 2 > bytes.size()) return std::nullopt;
  Tlv tlv;
  tlv.tag = static_cast<unsigned char>(bytes[at++]);
  size_t length = static_cast<unsigned char>(bytes[at++]);
  // Long form: the low seven bits count the length bytes that follow, high byte first. 0x82 0x01
  // 0x00 means two bytes and a length of 256. A count of 0, the indefinite form, and counts above
  // 4 are rejected.
  if (length & 0x80) {
    const size_t count = length & 0x7f;
    if (count == 0 || count > 4 || at + count > bytes.size()) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = length << 8 | static_cast<unsigned char>(bytes[at++]);
  }
  if (at + length > bytes.size()) return std::nullopt;
  tlv.value = bytes.substr(at, length);
  at += length;
  return tlv;
}

inline int64_t integerValue(const std::string &v) {
  // BER integers are two's complement, so a set top bit needs ones above it. The single byte 0xfe
  // starts from -1 and gives -256 | 254 = -2; the bytes 0x00 0x80 start from 0 and give 128.
  int64_t n = v.empty() || !(v[0] & 0x80) ? 0 : -1;
  for (unsigned char c : v) n = n << 8 | c;
  return n;
}

inline std::string oidText(const std::string &v) {
  if (v.empty()) return {};
  const unsigned first = static_cast<unsigned char>(v[0]);
  // The first byte packs two parts: 0x2b is 43, giving "1.3".
  std::string text = std::to_string(first / 40) + "." + std::to_string(first % 40);
  uint64_t part = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    // Later parts come seven bits at a time, and a clear top bit marks the last byte: 0x87 0x67
    // gives 7 * 128 + 103 = 999.
    part = part << 7 | (c & 0x7f);
    if (!(c & 0x80)) {
      text += "." + std::to_string(part);
      part = 0;
    }
  }
  return text;
}

struct TrapMessage {
  int64_t version = -1;
  std::string community;
  unsigned char pduTag = 0;
  int64_t requestId = 0, errorStatus = -1, errorIndex = -1;
  // name -> value: OIDs as dotted text, integers and ticks in decimal, strings as they are.
  std::vector<std::pair<std::string, std::string>> bindings;
};

inline std::optional<TrapMessage> readTrap(const std::string &datagram) {
  size_t at = 0;
  auto message = readTlv(datagram, at);
  // The outer sequence must fill the datagram exactly; trailing bytes are an error.
  if (!message || message->tag != 0x30 || at != datagram.size()) return std::nullopt;
  TrapMessage trap;
  size_t in = 0;
  auto version = readTlv(message->value, in);
  auto community = readTlv(message->value, in);
  auto pdu = readTlv(message->value, in);
  if (!version || !community || !pdu || version->tag != 0x02 || community->tag != 0x04) {
    return std::nullopt;
  }
  trap.version = integerValue(version->value);
  trap.community = community->value;
  // Kept without a check, so the test can state which kind of PDU it expects.
  trap.pduTag = pdu->tag;
  size_t p = 0;
  // The four reads share p and depend on running left to right, which separate declarators in one
  // declaration guarantee.
  auto id = readTlv(pdu->value, p), status = readTlv(pdu->value, p), index = readTlv(pdu->value, p),
       list = readTlv(pdu->value, p);
  if (!id || !status || !index || !list || list->tag != 0x30) return std::nullopt;
  trap.requestId = integerValue(id->value);
  trap.errorStatus = integerValue(status->value);
  trap.errorIndex = integerValue(index->value);
  for (size_t b = 0; b < list->value.size();) {
    auto binding = readTlv(list->value, b);
    if (!binding || binding->tag != 0x30) return std::nullopt;
    size_t v = 0;
    auto name = readTlv(binding->value, v), value = readTlv(binding->value, v);
    if (!name || !value || name->tag != 0x06) return std::nullopt;
    // Whatever is neither an OID nor an octet string goes through integerValue, which is how tick
    // counts come out in decimal.
    std::string text = value->tag == 0x06   ? oidText(value->value)
                       : value->tag == 0x04 ? value->value
                                            : std::to_string(integerValue(value->value));
    trap.bindings.emplace_back(oidText(name->value), text);
  }
  return trap;
}

}  // namespace ssltest
