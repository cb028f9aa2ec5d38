// SPDX-License-Identifier: Apache-2.0
// Saving an INI file (inifileSave).
//
// The text goes through the safe file routine: to a temporary file beside the
// target, renamed over the target only once every byte is written and on the
// disk, so a failed save leaves an existing file as it was, never half
// written. A link is saved through (the file it names is replaced, the link
// kept) unless another user planted it in a shared sticky directory; a FIFO,
// a device or anything else that is not a regular file is refused.
#include <unistd.h>

#include <optional>
#include <string>

#include "common/safe_file.h"
#include "config/ini_records.h"
#include "runtime/guarded.h"

namespace {

std::string render(const InifileFile *file) {
  std::string text;
  bool first = true;
  for (const InifileSection *s = file->firstSection; s != nullptr; s = s->next) {
    if (!first) text += '\n';
    first = false;
    if (s->name[0] == '\0') continue;
    text += '[';
    text += s->name;
    text += "]\n";
    for (const InifileKey *k = s->firstKey; k != nullptr; k = k->next) {
      if (k->name[0] == '\0') continue;
      text += k->name;
      text += '=';
      text += k->value;
      text += '\n';
    }
  }
  return text;
}

[[nodiscard]] int save(const InifileFile *file, const char *path) {
  std::string text = render(file);
  // Replacing by rename needs no write permission on the old file; refuse as
  // writing it in place would.
  if (access(path, F_OK) == 0 && access(path, W_OK) != 0) return INIFILE_ERR_WRITE;
  std::optional<zep::common::Replacement> temp = zep::common::Replacement::begin(path);
  if (!temp || !temp->write(text) || !temp->commit()) return INIFILE_ERR_WRITE;
  return INIFILE_OK;
}

}  // namespace

extern "C" int inifileSave(InifileFile *file, const char *path) {
  if (file == nullptr) return INIFILE_ERR_HANDLE;
  if (!zep::ini::isFile(file)) return INIFILE_ERR_TAG;
  if (path == nullptr || path[0] == '\0') return INIFILE_ERR_WRITE;
  return zep::runtime::guarded([&] { return save(file, path); }, [] { return INIFILE_ERR_WRITE; });
}
