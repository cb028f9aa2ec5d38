// A scripted controller library for the operation subcommands: firmware lines
// and object accesses answered from maps, host-parameter operations that can
// be taken away or made to fail, every request recorded, and standard input
// and output redirected for the duration of a test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "zep/zepctlxt.h"

namespace opstest {

struct Answer {
  std::string text;
  int fwCode = 0;
  int status = 0;  // nonzero: the transport fails with it
};

// What the host-parameter operations report and what they were given.
struct HostSide {
  int32_t utcTime = 0x5F5E1000;
  int32_t offset = -60;
  std::string hostName = "web01";
  std::string osName = "Linux 6.1";
  uint32_t osType = 0x2A;
  std::map<std::string, int> failures;  // operation name -> code it returns
};

class FakeLibrary {
 public:
  FakeLibrary();
  ~FakeLibrary();
  FakeLibrary(const FakeLibrary &) = delete;
  FakeLibrary &operator=(const FakeLibrary &) = delete;

  // Takes the named operation ("GetOsTime", "SetOsNameOnKorva" ...) out of the
  // table, as a library built for another OS would leave it.
  void remove(const std::string &operation);

  // Unknown command lines draw firmware code 2; unknown objects firmware
  // status 1.
  std::map<std::string, Answer> commands;
  std::map<std::tuple<int, int, int>, Answer> objects;  // (group, object, index)
  HostSide host;
  std::vector<std::string> requests;  // "cmd <line>", "get g/o/i", "set g/o/i=v", "SetX ..."
  std::map<int, std::string> errorTexts;

  static FakeLibrary *current;
  LibzepInterface table{};

 private:
  LibzepInterface *saved_;
  int savedCard_, savedRemote_, savedVerbo_;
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

// Standard input reads `text` while the feed lives.
class StdinFeed {
 public:
  explicit StdinFeed(const std::string &text);
  ~StdinFeed();
  StdinFeed(const StdinFeed &) = delete;
  StdinFeed &operator=(const StdinFeed &) = delete;

 private:
  int saved_ = -1;
};

// Runs a handler on words as a user would type them after "zepctl", with the
// header set as the dispatcher sets it.
struct Outcome {
  int result;
  std::string out;
};
Outcome runHandler(SpadmHandler handler, std::vector<std::string> words);

}  // namespace opstest
