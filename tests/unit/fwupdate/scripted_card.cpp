// SPDX-License-Identifier: Apache-2.0
#include "scripted_card.h"

#include <unistd.h>

namespace fwtest {

namespace {
constexpr char kStatusQuery[] = "d_fwupdate -s";
}

ScriptedCard *ScriptedCard::current = nullptr;

ScriptedCard::ScriptedCard(int platform) {
  localKorva3();
  g_tp_tout = 10;
  unknown = {"0 ok", 0};
  objects[{17, 7, 0}] = {std::to_string(platform)};
  objects[{1, 2, 0}] = {"3"};
  current = this;
}

ScriptedCard::~ScriptedCard() { current = nullptr; }

void ScriptedCard::statuses(std::vector<zeptest::Reply> answers) { on(kStatusQuery, std::move(answers)); }

std::vector<std::string> ScriptedCard::updateLines() const {
  std::vector<std::string> sent;
  for (const std::string &line : lines()) {
    if (line != kStatusQuery) sent.push_back(line);
  }
  return sent;
}

int ScriptedCard::statusQueries() const { return count(kStatusQuery); }

zeptest::Outcome fwupdate(std::vector<std::string> words) {
  words.insert(words.begin(), "fwupdate");
  return zeptest::runHandler(spadm_cmd_fwupdate, std::move(words));
}

}  // namespace fwtest

// The command's waits are counted here instead of slept: the extension's
// delay routine is linked into this test program, whose own sleep() takes the
// place of the C library's.
extern "C" unsigned int sleep(unsigned int seconds) {
  if (fwtest::ScriptedCard::current != nullptr) fwtest::ScriptedCard::current->sleeps.push_back(seconds);
  return 0;
}
