// SPDX-License-Identifier: Apache-2.0
// SHA-256 (FIPS 180-4), for the firmware image's digest: the card's own
// code, so that the controller library needs no crypto library for it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zep::emu {

inline constexpr std::size_t kSha256Size = 32;

std::array<unsigned char, kSha256Size> sha256(std::string_view bytes);

}  // namespace zep::emu
