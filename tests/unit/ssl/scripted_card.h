// A scripted controller library for the certificate, alert and self-test
// handlers: each command line has a queue of answers (the last one repeats),
// file transfers fail or succeed as told (no file is written), and every request is logged. The
// waits the handlers make are recorded instead of slept.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "zep/zepctlxt.h"

namespace ssltest {

struct Answer {
  std::string text;
  int fwCode = 0;
  int status = 0;  // nonzero: the transport fails with it
};

class ScriptedCard {
 public:
  ScriptedCard();
  ~ScriptedCard();
  ScriptedCard(const ScriptedCard &) = delete;
  ScriptedCard &operator=(const ScriptedCard &) = delete;

  // Answers for one command line, given out in order; the last repeats.
  void on(const std::string &line, std::vector<Answer> answers);
  // The firmware revision "k3debug propget FIRMWARE_REVISION" reports.
  void firmware(const std::string &version);

  std::map<std::tuple<int, int, int>, Answer> objects;  // (group, object, index)
  std::deque<int> getFileStatuses;  // statuses of the next transfers; then 0
  std::deque<int> putFileStatuses;
  std::map<int, std::string> errorTexts;

  // "cmd <line>", "get <local> <remote>", "put <local> <remote>", "obj g/o/i".
  std::vector<std::string> log;
  std::vector<std::string> commands() const;  // just the command lines
  std::vector<unsigned> waits;  // seconds of every sleep the handlers asked for

  static ScriptedCard *current;
  std::map<std::string, std::deque<Answer>> script;

 private:
  LibzepInterface table_{};
  LibzepInterface *saved_;
  int savedCard_, savedRemote_, savedTransport_, savedVerbo_;
};

// Standard output written while the capture lives.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;
  std::string text();

 private:
  int saved_ = -1;
  std::FILE *file_ = nullptr;
  std::string text_;
};

// Runs a handler with the words of a subcommand line (word 0 its name).
int call(int (*handler)(int, char **), std::vector<std::string> words);

}  // namespace ssltest
