// SPDX-License-Identifier: Apache-2.0
// The floor under a local zepctl invocation: a host that loads the extension
// (and with it, by DT_NEEDED, the controller library and what that links),
// takes its interface record and returns. Built like the host.
#include <dlfcn.h>

#include <cstdio>

#include "zep/zepctlxt.h"

int main() {
  void *handle = dlopen("libzepctlxt4.so.6", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "floor_load: %s\n", dlerror());
    return 1;
  }
  using GetInterface = const ZepctlxtInterface *(*)(int);
  auto get = reinterpret_cast<GetInterface>(dlsym(handle, "zepctlxtGetInterface"));
  return get != nullptr && get(ZEPCTLXT_INTERFACE_MAGIC) != nullptr ? 0 : 1;
}
