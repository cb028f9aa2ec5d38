// SPDX-License-Identifier: Apache-2.0
// Small text helpers the parsers share. None throws on any input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zep::json {

std::string_view trim(std::string_view text);
[[nodiscard]] bool startsWith(std::string_view text, std::string_view prefix);
// Words separated by runs of blanks.
std::vector<std::string_view> words(std::string_view text);
// "Current IP Address" -> "current_ip_address"; runs of other characters
// become one "_".
std::string snakeCase(std::string_view label);
std::string lowerCase(std::string_view text);

// A whole decimal integer (optional "-"), or a "0x" hexadecimal one.
std::optional<std::int64_t> integer(std::string_view text);
std::optional<std::int64_t> hexInteger(std::string_view text);
// A whole decimal number such as "3.31" or "-12".
std::optional<double> decimal(std::string_view text);

// "2026-12-25 17:57:28" -> "2026-12-25T17:57:28"; nullopt unless it has
// exactly that shape.
std::optional<std::string> isoFromStamp(std::string_view stamp);
// Whether the text has that shape.
[[nodiscard]] bool stampShape(std::string_view stamp);
// A month's three-letter English name -> 1-12, else 0.
[[nodiscard]] int monthNumber(std::string_view name);

}  // namespace zep::json
