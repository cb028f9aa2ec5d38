// SPDX-License-Identifier: Apache-2.0
// The card's file store: the files clients put on the card and fetch from it
// (certificates, CSRs, firmware images), kept in the files table. Its rules:
//
//   - a name is 1 to 64 bytes of printable ASCII without "/" or "\";
//   - a file holds at most kMaxFileBytes (a certificate or CSR file
//     kMaxCertificateBytes), all files together kMaxStoreBytes, and there
//     are at most kMaxFiles of them;
//   - private keys are never stored: a key block is cut out of a file put
//     on the card (see key_material.h); a file that is only a DER key is
//     refused;
//   - the files clients move for one step are removed once the card has
//     done that step (the certificate once installed, the image once
//     programming starts, the CSR once its certificate is installed);
//   - what a remote login must hold to fetch or put each name: need(), in
//     file_rules.h, which the controller library reads too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/file_rules.h"
#include "emulator/sql.h"

namespace zep::emu::files {

inline constexpr std::uint64_t kMaxStoreBytes = 96u << 20;
inline constexpr std::int64_t kMaxFiles = 32;
inline constexpr std::size_t kMaxNameBytes = 64;

[[nodiscard]] bool validName(std::string_view name);

// Whether a file of `size` bytes may be stored as `name` now (it replaces a
// file of that name): ZEP_ST_OK, ZEP_ST_BAD_ARGUMENT for a bad name,
// ZEP_ST_TOO_LARGE over a limit.
[[nodiscard]] int checkPut(Database &db, std::string_view name, std::uint64_t size);

std::optional<std::string> read(Database &db, std::string_view name);
// Stores the file as it is: the caller has checked it.
void write(Database &db, std::string_view name, std::string_view data, std::int64_t now);
void remove(Database &db, std::string_view name);

}  // namespace zep::emu::files
