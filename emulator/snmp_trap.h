// SPDX-License-Identifier: Apache-2.0
// SNMP v2c traps as the card sends them for its alerts: the BER encoding of
// an SNMPv2-Trap-PDU and its sending over UDP.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zep::emu::snmp {

using Oid = std::vector<uint32_t>;

inline constexpr uint16_t kTrapPort = 162;

// sysUpTime.0 and snmpTrapOID.0, the two bindings every v2c trap starts with.
inline const Oid kSysUpTime = {1, 3, 6, 1, 2, 1, 1, 3, 0};
inline const Oid kSnmpTrapOid = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
// The card's test alert and the binding that carries its text.
inline const Oid kTestTrap = {1, 3, 6, 1, 4, 1, 49152, 3, 0, 1};
inline const Oid kAlertMessage = {1, 3, 6, 1, 4, 1, 49152, 3, 1, 1, 0};

struct Trap {
  std::string community;
  int32_t requestId = 0;
  uint32_t upTime = 0;  // hundredths of a second
  Oid trapOid;
  std::vector<std::pair<Oid, std::string>> texts;  // further bindings, OCTET STRING values
};

// The whole message: version 1 (v2c), community and the trap PDU.
std::string encodeTrap(const Trap &trap);

// Sends one datagram to address:port (IPv4 dotted decimal). Empty on
// success, else why not.
std::string sendDatagram(const std::string &address, uint16_t port, const std::string &datagram);

}  // namespace zep::emu::snmp
