// A controller library scripted by the test: firmware replies by command
// line, configuration objects, transport error texts and the controller's
// file store. It stands in for pLibzep while it lives and records what it was
// asked; Output captures what reaches standard output meanwhile.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "zep/zepctlxt.h"

namespace zeptest {

struct Answer {
  std::string text;
  int fwCode = 0;
  int status = 0;  // a transport status: no reply at all
};

struct ObjectValue {
  std::string value;
  int fwStatus = 0;
  int status = 0;
};

class ScriptedController {
 public:
  std::map<std::string, Answer> commands;  // unknown lines get fwCode 1
  std::map<std::tuple<int, int, int>, ObjectValue> objects;
  std::map<int, std::string> errorTexts;
  std::map<std::string, std::string> files;  // the controller's file store
  int transferStatus = 0;                    // returned by getFile/putFile when not 0

  std::vector<std::string> sent;
  std::vector<std::string> transfers;  // "get|put <type> <local> <remote>"

  ScriptedController() : saved_(pLibzep) {
    table_.tpOpen = [] { return 0; };
    table_.tpClose = [] { return 0; };
    table_.sendRecCmd = send;
    table_.objectIdGet = get;
    table_.errorText = errorText;
    table_.getFile = getFile;
    table_.putFile = putFile;
    current() = this;
    pLibzep = &table_;
  }
  ~ScriptedController() {
    pLibzep = saved_;
    current() = nullptr;
  }
  ScriptedController(const ScriptedController &) = delete;
  ScriptedController &operator=(const ScriptedController &) = delete;

 private:
  static ScriptedController *&current() {
    static ScriptedController *active = nullptr;
    return active;
  }

  static int send(int, const char *command, char *reply, int size, int *fwCode) {
    auto &self = *current();
    self.sent.push_back(command);
    auto it = self.commands.find(command);
    const Answer answer = it != self.commands.end() ? it->second : Answer{"unknown command\n", 1, 0};
    if (answer.status != 0) return answer.status;
    std::snprintf(reply, static_cast<size_t>(size), "%s", answer.text.c_str());
    *fwCode = answer.fwCode;
    return 0;
  }

  static int get(int type, int group, int object, int index, char *buf, int size, int *fwStatus) {
    auto &self = *current();
    self.sent.push_back("objectIdGet " + std::to_string(type) + " " + std::to_string(group) + " " +
                        std::to_string(object) + " " + std::to_string(index) + " " +
                        std::to_string(size));
    auto it = self.objects.find({group, object, index});
    if (it == self.objects.end()) {
      *fwStatus = 1;
      return 0;
    }
    if (it->second.status != 0) return it->second.status;
    std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.value.c_str());
    *fwStatus = it->second.fwStatus;
    return 0;
  }

  static int errorText(int status, char *buf, int size) {
    auto &self = *current();
    auto it = self.errorTexts.find(status);
    if (it == self.errorTexts.end()) return 1;
    std::snprintf(buf, static_cast<size_t>(size), "%s", it->second.c_str());
    return 0;
  }

  static void note(const char *what, int type, const char *local, const char *remote) {
    current()->transfers.push_back(std::string(what) + " " + std::to_string(type) + " " + local + " " +
                                   remote);
  }

  static int getFile(int type, const char *local, const char *remote) {
    auto &self = *current();
    note("get", type, local, remote);
    if (self.transferStatus != 0) return self.transferStatus;
    auto it = self.files.find(remote);
    if (it == self.files.end()) return ZEP_ST_NOT_FOUND;
    std::ofstream(local, std::ios::binary) << it->second;
    return 0;
  }

  static int putFile(int type, const char *local, const char *remote) {
    auto &self = *current();
    note("put", type, local, remote);
    if (self.transferStatus != 0) return self.transferStatus;
    std::ifstream in(local, std::ios::binary);
    if (!in) return ZEP_ST_IO;
    std::ostringstream content;
    content << in.rdbuf();
    self.files[remote] = content.str();
    return 0;
  }

  LibzepInterface table_{};
  LibzepInterface *saved_;
};

// What reaches standard output through stdio while it lives.
class Output {
 public:
  Output() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~Output() { text(); }
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  const std::string &text() {
    if (file_ != nullptr) {
      std::fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      std::rewind(file_);
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
      std::fclose(file_);
      file_ = nullptr;
    }
    return text_;
  }

 private:
  int saved_ = -1;
  FILE *file_ = nullptr;
  std::string text_;
};

// Runs `f` with the given screen mask and returns its result and output.
template <typename F>
std::pair<int, std::string> printed(F f, int verbosity = 3) {
  g_verbo = verbosity;
  Output out;
  int result = f();
  return {result, out.text()};
}

}  // namespace zeptest
