// SPDX-License-Identifier: Apache-2.0
// getsysinfo and getniccfg print titled sections of "Label = value" lines.
#pragma once

#include "json/parser.h"

namespace zep::json {

// One object per known section title in `out`, keys in snake_case; lines
// outside a known section or without " = " are left unmarked.
void keyValueSections(ParseInput &input, Json &out);

}  // namespace zep::json
