// Configuration files as config tests and applies them.
#pragma once

#include <memory>

#include "config/config_write.h"

namespace zep::cfgw {

struct IniCloser {
  void operator()(InifileFile *file) const { inifileClose(file); }
};
using IniFile = std::unique_ptr<InifileFile, IniCloser>;

// Opens the file: 0; 1000 with its message when it cannot be read; 1001 after
// "Problem exists on line %d" when a line holds a name or value too long for
// a record.
int openConfigFile(const char *path, IniFile &file);

// The testing pass: every key of every section through configVerifyObject,
// each announced with progressForm (section name, key name). The first
// refusal ends it; 40, 1001 and 1004 are reported with the key's line.
int testKeys(InifileFile *file, const char *progressForm);

}  // namespace zep::cfgw
