// SPDX-License-Identifier: Apache-2.0
// configVerifyConfigFile (config -f file -c): every key tested, nothing
// written.
#include "config/config_file.h"

namespace {

[[nodiscard]] int verifyFile(const char *path) {
  zep::cfgw::IniFile file;
  int status = zep::cfgw::openConfigFile(path, file);
  if (status != 0) return status;
  status = zep::cfgw::testKeys(file.get(), "Validating [%s] %s");
  file.reset();
  zep::cfg::printBlankOut();
  if (status == 0) zep::cfgw::say("Configuration file validated successfully");
  return status;
}

}  // namespace

extern "C" int configVerifyConfigFile(const char *path) {
  try {
    return verifyFile(path);
  } catch (...) {
    zep::cfgw::setMessage("ERROR: unable to allocate memory");
    return CFG_NO_ESCAPE_MEMORY;
  }
}
