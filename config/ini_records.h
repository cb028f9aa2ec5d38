// SPDX-License-Identifier: Apache-2.0
// Making, finding and appending the records of an INI file in memory. The
// records are plain C structures that callers outside the library walk through
// the exported getters, so they are zero-filled with calloc and freed with free.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "zep/zepctlxt_config.h"

namespace zep::ini {

[[nodiscard]] inline bool isFile(const InifileFile *f) { return f != nullptr && f->tag == INIFILE_TAG_FILE; }
inline bool isSection(const InifileSection *s) { return s != nullptr && s->tag == INIFILE_TAG_SECTION; }
[[nodiscard]] inline bool isKey(const InifileKey *k) { return k != nullptr && k->tag == INIFILE_TAG_KEY; }

// Longest name or value a record holds.
constexpr size_t kTextMax = INIFILE_TEXT_SIZE - 1;

template <typename Record>
Record *makeRecord(uint32_t tag) {
  auto *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
  if (record != nullptr) record->tag = tag;
  return record;
}

// Largest configuration file read, in bytes: far above any backup the tool
// writes (about 15 kilobytes for a card with all 16 users).
constexpr size_t kFileMax = 16 * 1024 * 1024;
// Most sections and keys together that one file read may hold: every record
// takes some 300 to 530 bytes, so this bounds a file in memory to about 50 MB.
constexpr size_t kRecordsMax = 100'000;

// Why the last inifileOpen refused a file that exists.
enum class OpenRefusal { kNone, kNotRegular, kTooLarge, kNulByte };
OpenRefusal openRefusal();

// Whether the line that inifileSave writes for this key ("name=value") reads
// back as exactly one key of that name and value; for a name that makes the
// line a comment ("#..."), whether it reads back as one comment line.
[[nodiscard]] bool keyLineReadsBack(std::string_view name, std::string_view value);

// Appends a section at the tail; the name must fit. Null when memory runs out.
// `tail`, when given, is the file's last section, so the chain is not walked.
InifileSection *appendSection(InifileFile *file, std::string_view name, int lineNumber);
InifileSection *appendSection(InifileFile *file, InifileSection *tail, std::string_view name, int lineNumber);

// Appends a key at the tail of the section; name and value must fit. `tail`,
// when given, is the section's last key.
InifileKey *appendKey(InifileSection *section, std::string_view name, std::string_view value, int lineNumber);
InifileKey *appendKey(InifileSection *section, InifileKey *tail, std::string_view name, std::string_view value,
                      int lineNumber);

// Frees every section and key of the file and the file record itself.
void destroy(InifileFile *file);

struct FileCloser {
  void operator()(InifileFile *file) const { destroy(file); }
};

}  // namespace zep::ini
