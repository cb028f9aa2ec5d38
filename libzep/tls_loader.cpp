// SPDX-License-Identifier: Apache-2.0
// Loads the TLS module (tls_module.h) once, on first use. dlopen is called
// with the module's bare name from this library, so the search is
// LD_LIBRARY_PATH, then this library's RUNPATH ($ORIGIN: the folder
// libzep4 is in), then the system's: never the working directory.
#include <dlfcn.h>

#include "libzep/tls_module.h"

namespace zep::lib {
namespace {

const TlsHost kHost = {kTlsModuleStamp, [](stats::Counter which) { stats::count(which); }, [] { stats::report(); }};

struct Loaded {
  const TlsModule* module = nullptr;
  std::string error;
};

Loaded load() {
  Loaded loaded;
  void* handle = dlopen(kTlsModuleName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = why != nullptr ? why : kTlsModuleName;
    return loaded;
  }
  auto entry = reinterpret_cast<TlsModuleEntry>(dlsym(handle, kTlsModuleEntry));
  loaded.module = entry != nullptr ? entry(&kHost) : nullptr;
  if (loaded.module == nullptr) loaded.error = std::string(kTlsModuleName) + " is not of this build of libzep4";
  // Never unloaded: OpenSSL and the transport keep exit handlers in it.
  return loaded;
}

bool g_tried = false;

const Loaded& loaded() {
  static const Loaded once = [] {
    g_tried = true;
    return load();
  }();
  return once;
}

}  // namespace

const TlsModule* tlsModule() { return loaded().module; }
bool tlsModuleLoaded() { return g_tried && loaded().module != nullptr; }
const std::string& tlsModuleError() { return loaded().error; }

}  // namespace zep::lib
