// SPDX-License-Identifier: Apache-2.0
// Loads one of libzep4's modules: dlopen by its bare name from this library,
// so the search is LD_LIBRARY_PATH, then this library's RUNPATH ($ORIGIN: the
// folder libzep4 is in), then the system's, never the working directory;
// then its entry point, handed what libzep4 lends it. A module of another
// build answers null and is refused. A module is never unloaded: the
// libraries it brings keep exit handlers in it.
#pragma once

#include <dlfcn.h>

#include <string>

namespace zep::lib {

template <typename Module>
struct LoadedModule {
  const Module *module = nullptr;
  std::string error;  // why it could not be loaded
};

template <typename Module, typename Host>
LoadedModule<Module> loadModule(const char *name, const char *entryName, const Host *host) {
  LoadedModule<Module> loaded;
  void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *why = dlerror();
    loaded.error = why != nullptr ? why : name;
    return loaded;
  }
  using Entry = const Module *(*)(const Host *);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
  loaded.module = entry != nullptr ? entry(host) : nullptr;
  if (loaded.module == nullptr) loaded.error = std::string(name) + " is not of this build of libzep4";
  return loaded;
}

}  // namespace zep::lib
