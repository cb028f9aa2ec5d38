// SPDX-License-Identifier: Apache-2.0
// Local files moved to and from the card's file store.
#pragma once

#include <string>

namespace zep::lib {

// The largest file the card keeps (firmware images included).
inline constexpr std::size_t kMaxCardFile = 64u << 20;

// 0 or a ZEP_ST_* status.
[[nodiscard]] int readLocalFile(const char *path, std::string &data);
int writeLocalFile(const char *path, const std::string &data);

}  // namespace zep::lib
