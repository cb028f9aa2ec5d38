// SPDX-License-Identifier: Apache-2.0
// configIniFile (config -f file): the whole file tested, then written section
// by section, choosing each indexed entry by its anchor value; with -p the
// secret lines are removed from the file afterwards.
#include <cstring>
#include <vector>

#include "config/config_file.h"
#include "runtime/guarded.h"

namespace {

using zep::cfgw::setMessage;

// File lines of the secret keys applied, in the order they were applied.
using SecretLines = std::vector<int>;

// The value the firmware gets for a hashed secret is its digest; it replaces
// the text in memory (never in the file).
[[nodiscard]] int digestKey(InifileKey *key) {
  if (std::strlen(key->value) > CFG_HASHED_MAX) {
    setMessage("ERROR: password length exceeds max length allowed [%d]", CFG_HASHED_MAX);
    return CFG_ARG_TOO_LONG;
  }
  std::string digest = zep::cfgw::digestText(key->value);
  explicit_bzero(key->value, sizeof key->value);
  digest.copy(key->value, sizeof key->value - 1);
  return 0;
}

[[nodiscard]] int writeKey(const char *sectionName, InifileKey *key, int index, const zep::cfgw::GroupReading &objects,
                           SecretLines &secrets) {
  const GroupObject *record = objects.find(key->name);
  if (record == nullptr) {
    setMessage("ERROR: object name '%s' not found", key->name);
    return CFG_OBJECT_NOT_FOUND;
  }
  if ((record->flags & OBJ_HASHED) != 0) {
    if (int status = digestKey(key); status != 0) return status;
  }
  const bool secret = (record->flags & OBJ_SECRET_MASK) != 0;
  if (secret && secrets.size() < CFG_SECRET_LINES) secrets.push_back(key->lineNumber);
  int status = configSetObjectValue(sectionName, key->name, index, key->value);
  if (secret) explicit_bzero(key->value, sizeof key->value);
  return status;
}

[[nodiscard]] int writeSection(InifileSection *section, SecretLines &secrets) {
  int isNew = 0;
  int index = configGetIndexValue(section, &isNew);
  if (index < 0) return CFG_NO_ENTRY;
  const char *sectionName = inifileGetSectionName(section);
  zep::cfgw::GroupReading objects(sectionName, index);
  if (objects.status() != 0) return objects.status();
  for (InifileKey *key = section->firstKey; key != nullptr; key = key->next) {
    zep::cfg::printBlankOut();
    zep::cfgw::sayf("Configuring: [%s] %s", sectionName, key->name);
    // An existing entry already holds its anchor value.
    if (index != 0 && isNew == 0 && zep::cfgw::isAnchorKey(key->name)) continue;
    if (int status = writeKey(sectionName, key, index, objects, secrets); status != 0) return status;
  }
  return 0;
}

[[nodiscard]] int writeFile(InifileFile *file, SecretLines &secrets) {
  for (InifileSection *section = file->firstSection; section != nullptr; section = section->next) {
    if (int status = writeSection(section, secrets); status != 0) return status;
  }
  return 0;
}

[[nodiscard]] int applyFile(const char *path) {
  SecretLines secrets;
  int status;
  // The file -p rewrites must be the file read here, whatever the path names
  // by the end of the run.
  zep::cfgw::AppliedFile applied;
  if (pflag != 0) applied = {true, zep::cfgw::fileIdentity(path)};
  {
    zep::cfgw::IniFile file;
    status = zep::cfgw::openConfigFile(path, file);
    if (status == 0) status = zep::cfgw::testKeys(file.get(), "Validating:");
    if (status == 0) {
      zep::cfg::printBlankOut();
      status = writeFile(file.get(), secrets);
    }
    zep::cfg::printBlankOut();
  }
  if (status == 0 && pflag != 0 && !secrets.empty())
    status = zep::cfgw::removeSecretLines(path, secrets.data(), static_cast<int>(secrets.size()), applied);
  if (status == 0) zep::cfgw::say("Configuration completed\n");
  return status;
}

}  // namespace

extern "C" int configIniFile(const char *path) {
  return zep::runtime::guarded([&] { return applyFile(path); }, zep::cfgw::unableToAllocate);
}
