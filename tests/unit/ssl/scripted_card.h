// SPDX-License-Identifier: Apache-2.0
// The certificate, alert and self-test handlers' controller: the shared
// scripted library on a local Korva 3 card at firmware 3.20. The waits the
// handlers make are recorded instead of slept.
#pragma once

#include <string>
#include <vector>

#include "support/scripted_library.h"

namespace ssltest {

class ScriptedCard : public zeptest::ScriptedLibrary {
 public:
  ScriptedCard();
  ~ScriptedCard() override;

  // The firmware revision "k3debug propget FIRMWARE_REVISION" reports.
  void firmware(const std::string &version);

  std::vector<unsigned> waits;  // seconds of every sleep the handlers asked for

  static ScriptedCard *current;
};

using zeptest::call;

}  // namespace ssltest
