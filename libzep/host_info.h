// SPDX-License-Identifier: Apache-2.0
// What the library reports about the host it runs on: its clock, host name,
// OS name and OS type (LibzepInterface's GetOsTime to GetOsType).
#pragma once

#include <cstdint>
#include <string>

namespace zep::lib {

// OS type code reported for this host: the Linux family.
inline constexpr std::uint32_t kOsTypeLinux = 0x10;

// UTC time in seconds and the local offset from UTC in minutes (east positive).
void hostTime(std::int32_t &utc, std::int32_t &offsetMinutes);
[[nodiscard]] bool hostName(std::string &name);
// "<sysname> <release>", such as "Linux 6.1.0".
[[nodiscard]] bool hostOsName(std::string &name);

}  // namespace zep::lib
