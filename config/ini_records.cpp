// SPDX-License-Identifier: Apache-2.0
#include "config/ini_records.h"

#include "common/bounded_copy.h"

namespace zep::ini {

namespace {

// The bound counts the terminator: kTextMax is one less than INIFILE_TEXT_SIZE, so a name or value
// of kTextMax bytes still fits.
void copyText(char *dest, std::string_view text) { zep::common::boundedCopy(text, dest, kTextMax + 1); }

}  // namespace

// The record is allocated before the chain is touched, so a null return leaves the file and its
// count as they were.
InifileSection *appendSection(InifileFile *file, InifileSection *tail, std::string_view name, int lineNumber) {
  auto *section = makeRecord<InifileSection>(INIFILE_TAG_SECTION);
  if (section == nullptr) return nullptr;
  copyText(section->name, name);
  section->lineNumber = lineNumber;
  // `link` is the address of the pointer to fill, so an empty chain needs no case of its own. A
  // tail that is really the last section ends the walk at once; with no tail it starts at the
  // head.
  InifileSection **link = tail != nullptr ? &tail->next : &file->firstSection;
  while (*link != nullptr) link = &(*link)->next;
  *link = section;
  ++file->sectionCount;
  return section;
}

InifileSection *appendSection(InifileFile *file, std::string_view name, int lineNumber) {
  return appendSection(file, nullptr, name, lineNumber);
}

InifileKey *appendKey(InifileSection *section, InifileKey *tail, std::string_view name, std::string_view value,
                      int lineNumber) {
  auto *key = makeRecord<InifileKey>(INIFILE_TAG_KEY);
  if (key == nullptr) return nullptr;
  copyText(key->name, name);
  copyText(key->value, value);
  key->lineNumber = lineNumber;
  InifileKey **link = tail != nullptr ? &tail->next : &section->firstKey;
  while (*link != nullptr) link = &(*link)->next;
  *link = key;
  ++section->keyCount;
  return key;
}

InifileKey *appendKey(InifileSection *section, std::string_view name, std::string_view value, int lineNumber) {
  return appendKey(section, nullptr, name, value, lineNumber);
}

void destroy(InifileFile *file) {
  if (file == nullptr) return;
  InifileSection *section = file->firstSection;
  while (section != nullptr) {
    InifileKey *key = section->firstKey;
    while (key != nullptr) {
      // The link has to be read before the key is freed, since it lives inside that key.
      InifileKey *next = key->next;
      std::free(key);
      key = next;
    }
    InifileSection *next = section->next;
    std::free(section);
    section = next;
  }
  std::free(file);
}

}  // namespace zep::ini
