// SPDX-License-Identifier: Apache-2.0
// Firmware version texts such as "2.0", "2.10" or "10.1\n", ordered by their
// dotted numeric components.
#pragma once

#include <string_view>

namespace zep::runtime {

// Negative, zero or positive as `version` is older than, as new as or newer
// than `lowest`. Each component counts by its leading digits; a missing
// component counts as 0, and so does one without digits.
[[nodiscard]] int compareFirmwareVersions(std::string_view version, std::string_view lowest);

}  // namespace zep::runtime
