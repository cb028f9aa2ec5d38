// SPDX-License-Identifier: Apache-2.0
// The man page's reference sections that do not come from the subcommand
// table: the environment, the files and the exit statuses.
#pragma once

#include <span>

namespace zep::docgen {

// One ".TP" entry: a tag and its text.
struct Entry {
  const char *tag;
  const char *text;
};

std::span<const Entry> environmentEntries();
std::span<const Entry> fileEntries();
std::span<const Entry> exitStatusEntries();

}  // namespace zep::docgen
