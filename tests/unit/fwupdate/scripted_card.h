// SPDX-License-Identifier: Apache-2.0
// The fwupdate tests' controller: the shared scripted library on a local
// Korva 3 card with a platform number, whose firmware answers "0 ok" to any
// line it was not given. The waits the command makes are counted, not slept.
#pragma once

#include <string>
#include <vector>

#include "support/scripted_library.h"

namespace fwtest {

class ScriptedCard : public zeptest::ScriptedLibrary {
 public:
  explicit ScriptedCard(int platform = 1);
  ~ScriptedCard() override;

  // Answers of "d_fwupdate -s", one a query; the last one repeats.
  void statuses(std::vector<zeptest::Reply> answers);

  // The lines sent other than the status query.
  std::vector<std::string> updateLines() const;
  int statusQueries() const;

  std::vector<unsigned> sleeps;

  static ScriptedCard *current;
};

// Runs fwupdate on the words after "zepctl", with the header the dispatcher
// sets, and gives its result and standard output.
zeptest::Outcome fwupdate(std::vector<std::string> words);

}  // namespace fwtest
