// SPDX-License-Identifier: Apache-2.0
// The configuration tests' controller: the shared scripted library on a
// local Korva 3 card, whose firmware answers "not found" with code 1 to any
// line or object it was not given, with the configuration file flag cleared.
#pragma once

#include "support/scripted_library.h"
#include "zep/zepctlxt_config.h"

namespace cfgtest {

class FakeCard : public zeptest::ScriptedLibrary {
 public:
  FakeCard() {
    localKorva3();
    unknown = {"not found\n", 1};
    unknownObject = unknown;
    bConfigFile = 0;
    getcfgMsg[0] = '\0';
  }
  ~FakeCard() override { bConfigFile = 0; }
};

}  // namespace cfgtest
