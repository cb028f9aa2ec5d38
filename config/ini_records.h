// Making, finding and appending the records of an INI file in memory. The
// records are plain C structures that callers outside the library walk through
// the exported getters, so they are zero-filled with calloc and freed with free.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "zep/zepctlxt_config.h"

namespace zep::ini {

inline bool isFile(const InifileFile *f) { return f != nullptr && f->tag == INIFILE_TAG_FILE; }
inline bool isSection(const InifileSection *s) {
  return s != nullptr && s->tag == INIFILE_TAG_SECTION;
}
inline bool isKey(const InifileKey *k) { return k != nullptr && k->tag == INIFILE_TAG_KEY; }

// Longest name or value a record holds.
constexpr size_t kTextMax = INIFILE_TEXT_SIZE - 1;

template <typename Record>
Record *makeRecord(uint32_t tag) {
  auto *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
  if (record != nullptr) record->tag = tag;
  return record;
}

// Appends a section at the tail; the name must fit. Null when memory runs out.
InifileSection *appendSection(InifileFile *file, std::string_view name, int lineNumber);

// Appends a key at the tail of the section; name and value must fit.
InifileKey *appendKey(InifileSection *section, std::string_view name, std::string_view value,
                      int lineNumber);

// Frees every section and key of the file and the file record itself.
void destroy(InifileFile *file);

struct FileCloser {
  void operator()(InifileFile *file) const { destroy(file); }
};

}  // namespace zep::ini
