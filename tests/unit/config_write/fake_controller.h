// A scripted controller for the configuration writing tests: command lines
// and object reads answered from maps, writes accepted or refused, every
// request recorded, and the run state config sets up made for a test.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "zep/zepctlxt_config_write.h"

namespace cfgwtest {

struct Answer {
  std::string text;
  int fwCode = 0;
  int status = 0;  // nonzero: the transport fails with it
};

class FakeController {
 public:
  // named: the card describes itself (Korva 4); else numbered access.
  explicit FakeController(bool named);
  ~FakeController();
  FakeController(const FakeController &) = delete;
  FakeController &operator=(const FakeController &) = delete;

  std::map<std::string, Answer> commands;
  Answer otherCommand{"not found\n", 1, 0};  // lines not in the map
  std::map<std::tuple<int, int, int>, Answer> objects;  // (group, object, index)
  Answer write;  // what every objectIdSet gets
  // "cmd <line>", "get g/o/i", "set g/o/i <value>"
  std::vector<std::string> requests;

  static FakeController *current;

 private:
  LibzepInterface table_{};
  LibzepInterface *saved_;
  int savedCard_, savedTransport_, savedVerbo_;
};

// cfgMsg, getOutputBuf and the group list as spadm_cmd_config makes them.
class RunState {
 public:
  RunState();
  ~RunState();
  RunState(const RunState &) = delete;
  RunState &operator=(const RunState &) = delete;
  int status() const { return status_; }

 private:
  int status_;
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

// "getoid -t" as a Korva 4 card answers it.
std::string groupListReply();

}  // namespace cfgwtest
