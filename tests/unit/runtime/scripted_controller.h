// SPDX-License-Identifier: Apache-2.0
// The runtime tests' controller: the shared scripted library with a file
// store that transfers really copy to and from, and the firmware's answer to
// a line it does not know.
#pragma once

#include <utility>

#include "support/scripted_library.h"

namespace zeptest {

class ScriptedController : public ScriptedLibrary {
 public:
  ScriptedController() {
    storeFiles = true;
    unknown = {"unknown command\n", 1};
  }
};

// Runs `f` with the given screen mask and returns its result and output.
template <typename F>
std::pair<int, std::string> printed(F f, int verbosity = 3) {
  g_verbo = verbosity;
  Output out;
  int result = f();
  return {result, out.text()};
}

}  // namespace zeptest
