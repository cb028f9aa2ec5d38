// A scripted controller library for unit tests: answers commands and object
// reads from maps and records what it was asked.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "zep/zepctlxt.h"

namespace zeptest {

struct FakeReply {
  std::string text;
  int fwCode = 0;
  int status = 0;
};

struct FakeObject {
  std::string value;
  int fwStatus = 0;
  int status = 0;
};

class FakeController {
 public:
  FakeController();
  ~FakeController();
  std::map<std::string, FakeReply> commands;               // by exact command line
  std::map<std::tuple<int, int, int>, FakeObject> objects;  // (group, object, index)
  std::vector<std::string> sent;
  std::map<int, std::string> errorTexts;

  // Captures what spadm_msg writes to standard output while it lives.
  static FakeController *current;

 private:
  LibzepInterface table_{};
  LibzepInterface *saved_;
};

// Captures standard output written through stdio while it lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string text();

 private:
  int saved_;
  FILE *file_;
  bool done_ = false;
  std::string text_;
};

}  // namespace zeptest
