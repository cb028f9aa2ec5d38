// SPDX-License-Identifier: Apache-2.0
// Loads the TLS module (tls_module.h) once, on first use.
#include "libzep/module_loader.h"
#include "libzep/tls_module.h"

namespace zep::lib {
namespace {

const TlsHost kHost = {kTlsModuleStamp, [](stats::Counter which) { stats::count(which); }, [] { stats::report(); }};

bool g_tried = false;

const LoadedModule<TlsModule> &loaded() {
  static const LoadedModule<TlsModule> once = [] {
    g_tried = true;
    return loadModule<TlsModule>(kTlsModuleName, kTlsModuleEntry, &kHost);
  }();
  return once;
}

}  // namespace

const TlsModule *tlsModule() { return loaded().module; }
bool tlsModuleLoaded() { return g_tried && loaded().module != nullptr; }
const std::string &tlsModuleError() { return loaded().error; }

}  // namespace zep::lib
