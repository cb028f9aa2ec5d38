// A scripted controller library for fwupdate: fixed answers for command lines
// and objects, a queue of answers for the status query, the uploads it was
// given, and every wait the command would have slept through.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "zep/zepctlxt.h"

namespace fwtest {

struct Answer {
  std::string text;
  int fwCode = 0;
  int status = 0;  // nonzero: the transport fails with it
};

struct Upload {
  std::string local;
  std::string remote;
};

class ScriptedCard {
 public:
  // A local Korva 3 card with platform number `platform`.
  explicit ScriptedCard(int platform = 1);
  ~ScriptedCard();
  ScriptedCard(const ScriptedCard &) = delete;
  ScriptedCard &operator=(const ScriptedCard &) = delete;

  // Answers of "d_fwupdate -s", one a query; the last one repeats.
  void statuses(std::vector<Answer> answers);

  std::map<std::string, Answer> commands;                // other lines; unknown ones answer "0 ok"
  std::map<std::tuple<int, int, int>, Answer> objects;  // (group, object, index)
  int putFileStatus = 0;
  std::map<int, std::string> errorTexts;

  std::vector<std::string> sent;  // every command line, status queries included
  std::vector<Upload> uploads;
  std::vector<unsigned> sleeps;

  // The lines sent other than the status query.
  std::vector<std::string> updateLines() const;
  int statusQueries() const;

  static ScriptedCard *current;
  LibzepInterface table{};
  std::deque<Answer> statusQueue;

 private:
  LibzepInterface *saved_;
  int savedCard_, savedRemote_, savedVerbo_, savedKind_, savedTimeout_;
};

struct Outcome {
  int result;
  std::string out;
};

// Runs fwupdate on the words after "zepctl", with the header the dispatcher
// sets, and gives its result and standard output.
Outcome fwupdate(std::vector<std::string> words);

}  // namespace fwtest
