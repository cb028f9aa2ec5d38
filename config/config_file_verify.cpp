// SPDX-License-Identifier: Apache-2.0
// configVerifyConfigFile (config -f file -c): every key tested, nothing
// written.
#include "config/config_file.h"
#include "runtime/guarded.h"

namespace {

[[nodiscard]] int verifyFile(const char *path) {
  zep::cfgw::IniFile file;
  int status = zep::cfgw::openConfigFile(path, file);
  if (status != 0) return status;
  status = zep::cfgw::testKeys(file.get(), "Validating");
  file.reset();
  zep::cfg::printBlankOut();
  if (status == 0) zep::cfgw::say("Configuration file validated successfully");
  return status;
}

}  // namespace

extern "C" int configVerifyConfigFile(const char *path) {
  return zep::runtime::guarded([&] { return verifyFile(path); }, zep::cfgw::unableToAllocate);
}
