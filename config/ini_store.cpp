// SPDX-License-Identifier: Apache-2.0
// The INI store's handles: making and closing files, walking sections and
// keys, setting values and the small text helpers. Every operation checks a
// handle's tag before it trusts it.
#include <cstring>
#include <string_view>

#include "config/ini_records.h"

using zep::ini::isFile;
using zep::ini::isKey;
using zep::ini::isSection;
using zep::ini::kTextMax;

namespace {

// A null name matches nothing, which lets the by-name getters take one and answer null. The
// comparison is exact, case included.
[[nodiscard]] bool sameName(const char *a, const char *b) {
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Where a file holds several sections of one name, the first in file order is found.
InifileSection *sectionByName(InifileFile *file, const char *name) {
  for (InifileSection *s = file->firstSection; s != nullptr; s = s->next)
    if (sameName(s->name, name)) return s;
  return nullptr;
}

InifileKey *keyByName(InifileSection *section, const char *name) {
  for (InifileKey *k = section->firstKey; k != nullptr; k = k->next)
    if (sameName(k->name, name)) return k;
  return nullptr;
}

// Copies the terminator too. There is no check here: the exported setters have already held the
// value to kTextMax.
void setValue(InifileKey *key, const char *value) { std::memcpy(key->value, value, std::strlen(value) + 1); }

// Finds or appends the key and copies the value in; the section is valid and
// name and value fit.
[[nodiscard]] int putKey(InifileSection *section, const char *name, const char *value) {
  InifileKey *key = keyByName(section, name);
  // A new key starts empty, so that new and existing keys both get their value from setValue
  // below. Line number 0 marks a key that was not read from a file, as the reader counts lines
  // from 1.
  if (key == nullptr) key = zep::ini::appendKey(section, name, "", 0);
  if (key == nullptr) return INIFILE_ERR_MEMORY;
  setValue(key, value);
  return INIFILE_OK;
}

}  // namespace

extern "C" InifileFile *inifileCreate(void) { return zep::ini::makeRecord<InifileFile>(INIFILE_TAG_FILE); }

extern "C" int inifileClose(InifileFile *file) {
  if (file == nullptr) return INIFILE_ERR_HANDLE;
  if (!isFile(file)) return INIFILE_ERR_TAG;
  // Frees the sections and keys as well, so every handle or text pointer obtained from this file
  // is dead afterwards.
  zep::ini::destroy(file);
  return INIFILE_OK;
}

extern "C" InifileSection *inifileGetSection(InifileFile *file, int n) {
  if (!isFile(file) || n < 0) return nullptr;
  InifileSection *s = file->firstSection;
  // Follows n links, so 0 gives the first section, and an n past the end stops on null.
  for (; s != nullptr && n > 0; --n) s = s->next;
  return s;
}

extern "C" const char *inifileGetSectionName(InifileSection *section) {
  return isSection(section) ? section->name : nullptr;
}

// A bad handle gives 0, the same answer as a section without keys.
extern "C" int inifileGetNumKeys(InifileSection *section) { return isSection(section) ? section->keyCount : 0; }

// Gives -1 for a bad handle and 0 for a section added in memory.
extern "C" int inifileGetSectionLineNumber(InifileSection *section) {
  return isSection(section) ? section->lineNumber : -1;
}

extern "C" InifileSection *inifileGetSectionByName(InifileFile *file, const char *name) {
  return isFile(file) ? sectionByName(file, name) : nullptr;
}

extern "C" InifileKey *inifileGetKey(InifileSection *section, int n) {
  if (!isSection(section) || n < 0) return nullptr;
  InifileKey *k = section->firstKey;
  for (; k != nullptr && n > 0; --n) k = k->next;
  return k;
}

extern "C" const char *inifileGetKeyName(InifileKey *key) { return isKey(key) ? key->name : nullptr; }

extern "C" const char *inifileGetKeyValue(InifileKey *key) { return isKey(key) ? key->value : nullptr; }

extern "C" int inifileGetKeyLineNumber(InifileKey *key) { return isKey(key) ? key->lineNumber : -1; }

extern "C" InifileKey *inifileGetKeyByName(InifileSection *section, const char *name) {
  return isSection(section) ? keyByName(section, name) : nullptr;
}

extern "C" const char *inifileGetKeyValueByName(InifileFile *file, const char *section, const char *key) {
  // A section that is not found comes through as null, which the key lookup answers with null.
  // Only the first section of that name is searched: a key held by a later duplicate is not found.
  InifileKey *k = inifileGetKeyByName(inifileGetSectionByName(file, section), key);
  return k != nullptr ? k->value : nullptr;
}

// Does not look for an existing section of that name. A duplicate goes to the end of the chain,
// where lookups by name keep finding the earlier one.
extern "C" InifileSection *inifileAddNewSection(InifileFile *file, const char *name) {
  if (!isFile(file) || name == nullptr || std::strlen(name) > kTextMax) return nullptr;
  return zep::ini::appendSection(file, name, 0);
}

extern "C" int inifileSetKeyValueByName(InifileFile *file, const char *section, const char *key, const char *value) {
  if (file == nullptr || section == nullptr || key == nullptr || value == nullptr) return INIFILE_ERR_HANDLE;
  if (std::strlen(section) > kTextMax) return INIFILE_ERR_SECTION_NAME;
  if (std::strlen(key) > kTextMax) return INIFILE_ERR_KEY_NAME;
  if (!isFile(file)) return INIFILE_ERR_TAG;
  if (std::strlen(value) > kTextMax) return INIFILE_ERR_TOO_LONG;
  InifileSection *s = sectionByName(file, section);
  // A missing section is created on demand. It stays in the file, without the key, if memory then
  // runs out in putKey.
  if (s == nullptr) s = zep::ini::appendSection(file, section, 0);
  if (s == nullptr) return INIFILE_ERR_MEMORY;
  return putKey(s, key, value);
}

extern "C" int inifileSetKeyValueByHandle(InifileSection *section, const char *key, const char *value) {
  if (!isSection(section)) return INIFILE_ERR_TAG;
  if (key == nullptr || value == nullptr) return INIFILE_ERR_HANDLE;
  if (std::strlen(key) > kTextMax) return INIFILE_ERR_KEY_NAME;
  if (std::strlen(value) > kTextMax) return INIFILE_ERR_TOO_LONG;
  return putKey(section, key, value);
}

extern "C" int inifileRemoveKey(InifileSection *section, InifileKey *key) {
  if (!isSection(section) || !isKey(key) || section->firstKey == nullptr) return 1;
  // `link` points at whichever pointer leads to the current key, firstKey or the previous key's
  // next, so removing the first key needs no special case. Keys are matched by address, so a key
  // of another section is left alone and gives 1.
  for (InifileKey **link = &section->firstKey; *link != nullptr; link = &(*link)->next) {
    if (*link == key) {
      *link = key->next;
      std::free(key);
      --section->keyCount;
      return 0;
    }
  }
  return 1;
}

// Compacts the text in place: `out` never gets ahead of `in`, so no byte is overwritten before it
// is read. Stripping ';' from "a;b;c" leaves "abc".
extern "C" int inifileStripChar(char *text, char c) {
  if (text == nullptr) return 0;
  char *out = text;
  for (const char *in = text; *in != '\0'; ++in)
    if (*in != c) *out++ = *in;
  *out = '\0';
  return 0;
}

extern "C" int inifileTrimLeft(char *text) {
  if (text == nullptr) return 0;
  size_t lead = std::strspn(text, " ");
  // Source and destination overlap, hence memmove. For "  ab" the lead is 2 and three bytes move,
  // the terminator among them.
  if (lead > 0) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  return 0;
}

extern "C" int inifileTrimRight(char *text) {
  if (text == nullptr) return 0;
  // Only spaces are trimmed, not tabs or line ends. A text of nothing but spaces takes n down to 0
  // and becomes empty.
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
  return 0;
}
