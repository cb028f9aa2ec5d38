// SPDX-License-Identifier: Apache-2.0
#include "scripted_card.h"

namespace ssltest {

ScriptedCard *ScriptedCard::current = nullptr;

ScriptedCard::ScriptedCard() {
  localKorva3();
  firmware("3.20");
  current = this;
}

ScriptedCard::~ScriptedCard() { current = nullptr; }

void ScriptedCard::firmware(const std::string &version) {
  on("k3debug propget FIRMWARE_REVISION", {{"FIRMWARE_REVISION=" + version + "\n"}});
}

}  // namespace ssltest

// The handlers' waits are real; here they are only counted.
extern "C" unsigned int sleep(unsigned int seconds) {
  if (ssltest::ScriptedCard::current != nullptr) {
    ssltest::ScriptedCard::current->waits.push_back(seconds);
  }
  return 0;
}
