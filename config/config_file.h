// SPDX-License-Identifier: Apache-2.0
// Configuration files as config tests and applies them.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>

#include "config/config_write.h"

namespace zep::cfgw {

struct IniCloser {
  void operator()(InifileFile *file) const { inifileClose(file); }
};
using IniFile = std::unique_ptr<InifileFile, IniCloser>;

// Opens the file: 0; 1000 with its message when it cannot be read; 1001 after
// "Problem exists on line %d" when a line holds a name or value too long for
// a record.
[[nodiscard]] int openConfigFile(const char *path, IniFile &file);

// The testing pass: every key of every section through configVerifyObject,
// each announced as "<verb> [section] key". The first
// refusal ends it; 40, 1001 and 1004 are reported with the key's line.
[[nodiscard]] int testKeys(InifileFile *file, const char *verb);

// The file `path` names now (device and inode, links followed as the safe
// file rules follow them), or nothing when it names none.
std::optional<struct stat> fileIdentity(const char *path);

// The file a configuration was read from; `checked` false when there is
// nothing to compare with (the lines come from elsewhere).
struct AppliedFile {
  bool checked = false;
  std::optional<struct stat> identity;  // none: it could not be told
};

// configRemovePasswordsFromFile, refused (status CFG_SECRETS_NOT_REMOVED)
// when `applied` is checked and the file rewritten is not that file.
[[nodiscard]] int removeSecretLines(const char *path, const int *lines, int count, const AppliedFile &applied);

}  // namespace zep::cfgw
