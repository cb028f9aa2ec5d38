// A controller library whose firmware answers each command line through a
// function of the test, with every line recorded; standard output captured
// and standard input fed for the duration of a handler run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zep/zepctlxt.h"

namespace logtest {

struct Answer {
  std::string text;
  int fwCode = 0;
  int status = 0;  // nonzero: the transport fails with it
};

class ScriptedCard {
 public:
  // `platformType` is what idZepType reads as (hexadecimal text).
  explicit ScriptedCard(std::string platformType = "4");
  ~ScriptedCard();
  ScriptedCard(const ScriptedCard &) = delete;
  ScriptedCard &operator=(const ScriptedCard &) = delete;

  std::function<Answer(const std::string &line)> firmware;
  std::vector<std::string> lines;  // every command line sent, in order
  std::string platformType;
  bool platformFails = false;

  static ScriptedCard *current;

 private:
  LibzepInterface table_{};
  LibzepInterface *saved_;
  int savedVerbo_;
};

struct Outcome {
  int result;
  std::string out;
};

// Runs a handler on the words after "zepctl" with `input` on standard input,
// and the header set as the dispatcher sets it.
Outcome runHandler(SpadmHandler handler, std::vector<std::string> words,
                   const std::string &input = "");

}  // namespace logtest
