// A scripted controller for the configuration tests: firmware command lines
// and object reads are answered from maps, every request is recorded, and
// standard output can be captured.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "zep/zepctlxt_config.h"

namespace cfgtest {

struct Answer {
  std::string text;
  int fwCode = 0;
  int status = 0;  // nonzero: the transport fails with it
};

class FakeCard {
 public:
  FakeCard();
  ~FakeCard();
  FakeCard(const FakeCard &) = delete;
  FakeCard &operator=(const FakeCard &) = delete;

  // Unknown command lines and objects draw firmware code 1.
  std::map<std::string, Answer> commands;
  std::map<std::tuple<int, int, int>, Answer> objects;  // (group, object, index)
  std::vector<std::string> requests;  // "cmd <line>" or "get g/o/i"

  static FakeCard *current;

 private:
  LibzepInterface table_{};
  LibzepInterface *saved_;
  int savedCard_, savedTransport_, savedVerbo_;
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

}  // namespace cfgtest
