// SPDX-License-Identifier: Apache-2.0
// Which remote login may fetch or put which file of the card's store, and
// how large each may be: a table with no state, read by the store itself, by
// zepd to check a request and by the controller library to word a refusal.
#pragma once

#include <cstdint>
#include <string_view>

#include "emulator/fw_privilege.h"

namespace zep::emu::files {

inline constexpr std::uint64_t kMaxFileBytes = 64u << 20;
inline constexpr std::uint64_t kMaxCertificateBytes = 1u << 20;

// The names the card itself uses.
inline constexpr std::string_view kCertFile = "sslcert";       // certificate in or out
inline constexpr std::string_view kCsrFile = "sslcsr";         // the last CSR made
inline constexpr std::string_view kImageFile = "firmimg.bin";  // firmware image to program

enum class Access { kFetch, kPut };

struct FileRule {
  std::string_view name;
  std::uint32_t fetch;     // bits a remote login needs to fetch it
  std::uint32_t put;       // and to put it
  std::uint64_t maxBytes;  // its largest size
};

// The CSR and the certificate the card hands out are what the tool's read
// commands fetch; neither holds a key, and both are small, as every login
// may have them. Every other name (the firmware image, anything a client
// stored) is the firmware and files privilege's.
inline constexpr FileRule kRules[] = {
    {kCsrFile, priv::kLogin, priv::kFirmware, kMaxCertificateBytes},
    {kCertFile, priv::kLogin, priv::kFirmware, kMaxCertificateBytes},
};
inline constexpr FileRule kOtherFiles{"", priv::kFirmware, priv::kFirmware, kMaxFileBytes};

inline const FileRule &ruleOf(std::string_view name) {
  for (const FileRule &rule : kRules)
    if (rule.name == name) return rule;
  return kOtherFiles;
}

// The privilege bits a remote login needs to fetch or put `name`.
inline std::uint32_t need(std::string_view name, Access access) {
  const FileRule &rule = ruleOf(name);
  return access == Access::kFetch ? rule.fetch : rule.put;
}

}  // namespace zep::emu::files
