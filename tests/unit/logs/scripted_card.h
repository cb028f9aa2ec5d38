// SPDX-License-Identifier: Apache-2.0
// The log handlers' controller: the shared scripted library whose firmware
// answers each command line through a function of the test, on a card whose
// idZepType reads as the given hexadecimal text.
#pragma once

#include <string>
#include <vector>

#include "support/scripted_library.h"

namespace logtest {

class ScriptedCard : public zeptest::ScriptedLibrary {
 public:
  explicit ScriptedCard(const std::string &platformType = "4") {
    g_verbo = 3;
    unknown = {"", 2};
    objects[{1, 2, 0}] = {platformType};
  }
};

// Runs a handler on the words after "zepctl" with `input` on standard input,
// and the header set as the dispatcher sets it.
inline zeptest::Outcome runHandler(SpadmHandler handler, std::vector<std::string> words,
                                   const std::string &input = "") {
  return zeptest::runHandler(handler, std::move(words), input);
}

}  // namespace logtest
