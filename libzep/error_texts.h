// SPDX-License-Identifier: Apache-2.0
// Texts for the library's statuses.
#pragma once

#include <string_view>

namespace zep::lib {

// Null when the status is not one of the library's.
const char *statusText(int status);

}  // namespace zep::lib
