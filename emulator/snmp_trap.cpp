// SPDX-License-Identifier: Apache-2.0
#include "emulator/snmp_trap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zep::emu::snmp {

namespace {

// BER tags used by a trap.
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kTimeTicks = 0x43;
constexpr unsigned char kTrapPdu = 0xa7;
constexpr int kVersion2c = 1;

std::string length(size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  for (; n > 0; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xff));
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

std::string tlv(unsigned char tag, const std::string &value) {
  return std::string(1, static_cast<char>(tag)) + length(value.size()) + value;
}

// Two's complement, big-endian, shortest form.
std::string integer(unsigned char tag, int64_t value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
    value >>= 8;
  } while (!((value == 0 && !(bytes.front() & 0x80)) || (value == -1 && (bytes.front() & 0x80))));
  return tlv(tag, bytes);
}

// Unsigned types (TimeTicks): never negative, so a leading 0 when the top bit is set.
std::string unsignedInteger(unsigned char tag, uint32_t value) { return integer(tag, static_cast<int64_t>(value)); }

std::string base128(uint32_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7f));
  for (value >>= 7; value > 0; value >>= 7) {
    bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7f)));
  }
  return bytes;
}

std::string objectId(const Oid &oid) {
  std::string bytes;
  if (oid.size() >= 2) bytes = base128(oid[0] * 40 + oid[1]);
  for (size_t i = 2; i < oid.size(); ++i) bytes += base128(oid[i]);
  return tlv(kObjectId, bytes);
}

std::string binding(const Oid &name, const std::string &value) { return tlv(kSequence, objectId(name) + value); }

}  // namespace

std::string encodeTrap(const Trap &trap) {
  std::string bindings =
      binding(kSysUpTime, unsignedInteger(kTimeTicks, trap.upTime)) + binding(kSnmpTrapOid, objectId(trap.trapOid));
  for (const auto &[name, text] : trap.texts) bindings += binding(name, tlv(kOctetString, text));
  const std::string pdu =
      integer(kInteger, trap.requestId) + integer(kInteger, 0) + integer(kInteger, 0) + tlv(kSequence, bindings);
  return tlv(kSequence, integer(kInteger, kVersion2c) + tlv(kOctetString, trap.community) + tlv(kTrapPdu, pdu));
}

std::string sendDatagram(const std::string &address, uint16_t port, const std::string &datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
    return "invalid destination address " + address;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("cannot open a socket: ") + std::strerror(errno);
  const ssize_t sent =
      ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  const int error = errno;
  ::close(fd);
  if (sent != static_cast<ssize_t>(datagram.size())) {
    return std::string("cannot send to ") + address + ": " + std::strerror(error);
  }
  return {};
}

}  // namespace zep::emu::snmp
