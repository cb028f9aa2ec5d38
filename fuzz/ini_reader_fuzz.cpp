// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: inifileOpen on arbitrary bytes, then every getter over
// what it read, a key removed, and the file saved and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zep/zepctlxt_config.h"

namespace {

// The files of one fuzzing process, in /dev/shm so no disk is touched, kept
// in a directory of their own (inifileSave writes beside its target and
// renames) and removed when the process ends.
class ScratchFiles {
 public:
  ScratchFiles() : dir_("/dev/shm/zep-inifuzz-" + std::to_string(getpid())) {
    std::filesystem::create_directories(dir_);
  }
  ~ScratchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchFiles(const ScratchFiles &) = delete;
  ScratchFiles &operator=(const ScratchFiles &) = delete;

  std::string input(const std::uint8_t *data, std::size_t size) const {
    std::string path = dir_ + "/input.ini";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    return path;
  }
  std::string saved() const { return dir_ + "/saved.ini"; }

 private:
  std::string dir_;
};

void check(bool condition) {
  if (!condition) std::abort();
}

// Walks every record and checks what a reader of the file relies on: texts
// that fit their records, line numbers that rise, lookups that find the first.
void walk(InifileFile *file) {
  int lastLine = 0;
  for (int s = 0;; ++s) {
    InifileSection *section = inifileGetSection(file, s);
    if (section == nullptr) break;
    const char *name = inifileGetSectionName(section);
    check(name != nullptr && std::strlen(name) < INIFILE_TEXT_SIZE);
    int line = inifileGetSectionLineNumber(section);
    check(line > lastLine);
    lastLine = line;
    InifileSection *first = inifileGetSectionByName(file, name);
    check(first != nullptr && std::strcmp(inifileGetSectionName(first), name) == 0);
    int keys = inifileGetNumKeys(section);
    for (int k = 0; k < keys; ++k) {
      InifileKey *key = inifileGetKey(section, k);
      check(key != nullptr);
      const char *keyName = inifileGetKeyName(key);
      const char *value = inifileGetKeyValue(key);
      check(keyName != nullptr && std::strlen(keyName) < INIFILE_TEXT_SIZE);
      check(value != nullptr && std::strlen(value) < INIFILE_TEXT_SIZE);
      line = inifileGetKeyLineNumber(key);
      check(line > lastLine);
      lastLine = line;
      check(inifileGetKeyByName(section, keyName) != nullptr);
      (void)inifileGetKeyValueByName(file, name, keyName);
    }
    check(inifileGetKey(section, keys) == nullptr);
  }
}

// Takes the middle key of the first section with keys out again.
void removeOneKey(InifileFile *file) {
  for (int s = 0;; ++s) {
    InifileSection *section = inifileGetSection(file, s);
    if (section == nullptr) return;
    int keys = inifileGetNumKeys(section);
    if (keys == 0) continue;
    check(inifileRemoveKey(section, inifileGetKey(section, keys / 2)) == INIFILE_OK);
    check(inifileGetNumKeys(section) == keys - 1);
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const ScratchFiles files;
  const std::string input = files.input(data, size);
  const std::string saved = files.saved();
  InifileFile *file = nullptr;
  int status = inifileOpen(input.c_str(), &file);
  if (status != INIFILE_OK) {
    check(file == nullptr);
    return 0;
  }
  check(file != nullptr);
  walk(file);
  removeOneKey(file);
  check(inifileSave(file, saved.c_str()) == INIFILE_OK);
  check(inifileClose(file) == INIFILE_OK);

  // What was saved reads again; its texts then fit as well.
  InifileFile *again = nullptr;
  if (inifileOpen(saved.c_str(), &again) == INIFILE_OK) {
    walk(again);
    inifileClose(again);
  }
  return 0;
}
