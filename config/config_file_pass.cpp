// SPDX-License-Identifier: Apache-2.0
// What testing and applying a configuration file share: opening it, and the
// testing pass over every key before anything is written.
#include <cstdio>

#include "config/config_file.h"
#include "config/ini_records.h"

namespace zep::cfgw {

namespace {

// A file applies something only when a section holds a key. By the reader's
// rules nothing else is kept: lines before the first header, a "[" without
// its "]", text without "=", and a file whose lines end in a bare carriage
// return (it reads as one line, at most one header with nothing under it).
[[nodiscard]] bool holdsAKey(const InifileFile &file) {
  for (const InifileSection *section = file.firstSection; section != nullptr; section = section->next)
    if (section->firstKey != nullptr) return true;
  return false;
}

}  // namespace

int openConfigFile(const char *path, IniFile &file) {
  InifileFile *opened = nullptr;
  int status = inifileOpen(path, &opened);
  file.reset(opened);
  if (status == INIFILE_OK) {
    if (holdsAKey(*file)) return 0;
    // Empty, text, binary or a backup cut before its first key: nothing of
    // it may pass for a configuration that was tested or applied.
    setMessage("Unable to open specified file: %s: no section with a key", path);
    file.reset();
    return CFG_FILE_OPEN;
  }
  if (status == INIFILE_ERR_TOO_LONG) {
    // The reader refuses a name or value that a record cannot hold rather
    // than apply a cut one.
    zep::cfg::printBlankOut();
    sayFailuref("Problem exists on line %d of config file\n", inifileGetOpenErrorLine());
    setMessage("ERROR - Name or value longer than %d characters", INIFILE_TEXT_SIZE - 1);
    return CFG_FILE_LINE;
  }
  const char *shown = path != nullptr ? path : "";
  switch (zep::ini::openRefusal()) {
    case zep::ini::OpenRefusal::kNotRegular:
      setMessage("Unable to open specified file: %s: not a regular file", shown);
      break;
    case zep::ini::OpenRefusal::kTooLarge:
      setMessage("Unable to open specified file: %s: larger than %zu bytes or %zu sections and keys", shown,
                 zep::ini::kFileMax, zep::ini::kRecordsMax);
      break;
    case zep::ini::OpenRefusal::kNulByte:
      setMessage("Unable to open specified file: %s: a NUL byte on line %d", shown, inifileGetOpenErrorLine());
      break;
    case zep::ini::OpenRefusal::kNone: setMessage("Unable to open specified file: %s", shown); break;
  }
  return CFG_FILE_OPEN;
}

int testKeys(InifileFile *file, const char *verb) {
  // Along the chains: asking the store for the n-th record walks from the head.
  for (InifileSection *section = file->firstSection; section != nullptr; section = section->next) {
    const char *sectionName = inifileGetSectionName(section);
    for (InifileKey *key = section->firstKey; key != nullptr; key = key->next) {
      const char *keyName = inifileGetKeyName(key);
      zep::cfg::printBlankOut();
      char progress[256];
      std::snprintf(progress, sizeof progress, "%s [%s] %s", verb, sectionName, keyName);
      say(progress);
      int status = configVerifyObject(sectionName, keyName, inifileGetKeyValue(key), nullptr);
      if (status == 0) continue;
      if (status == CFG_GROUP_INVALID || status == CFG_FILE_LINE || status == CFG_KEY_INVALID) {
        zep::cfg::printBlankOut();
        sayFailuref("Problem exists on line %d of config file\n", inifileGetKeyLineNumber(key));
      }
      return status;
    }
  }
  return 0;
}

}  // namespace zep::cfgw
