// SPDX-License-Identifier: Apache-2.0
// The documents built from the subcommand table.
#pragma once

#include <string>

#include "tools/docgen/table_view.h"

namespace zep::docgen {

std::string manPage(const std::string &version);
std::string bashCompletion();
// The section on the host's --json option.
std::string jsonSection();

}  // namespace zep::docgen
