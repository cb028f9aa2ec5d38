// SPDX-License-Identifier: Apache-2.0
// The operation subcommands' controller: the shared scripted library on a
// local Korva 3 card, host-parameter operations included.
#pragma once

#include "support/scripted_library.h"

namespace opstest {

class FakeLibrary : public zeptest::ScriptedLibrary {
 public:
  FakeLibrary() { localKorva3(); }
};

using zeptest::runHandler;

}  // namespace opstest
