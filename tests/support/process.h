// SPDX-License-Identifier: Apache-2.0
// Runs the built programs as a user would, for end-to-end tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zeptest {

struct Result {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  bool timedOut = false;  // killed at the deadline (status 137)
};

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" entries added to (or replacing) the environment
  std::string input;             // written to standard input, which is then closed
  bool fastSleep = true;         // preload the sleep shim
  std::string cwd;               // working directory; empty keeps the test's
  int timeoutMs = 90000;         // the program is killed (status 137) if it has not ended by then
};

// Runs argv[0] (a path) with the given arguments, feeding the input while it
// reads the output, and gives up at options.timeoutMs: a program that hangs,
// or leaves a child holding its output open, fails its test instead of
// hanging the suite.
Result run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Path of a program built into bin/.
std::string binPath(const std::string& name);

// Starts argv[0] (a path) in the background with no input, its standard
// error (and its standard output too when `outputToLog`, else nothing)
// appended to logFile; the child's pid.
pid_t spawnLogged(std::vector<std::string> argv, const std::string& logFile, bool outputToLog);

// Asks a background child to end (SIGTERM), waits up to waitMs for it, and
// kills it (SIGKILL) past that: its exit status, 128 + the signal that ended
// it.
int stopChild(pid_t pid, int waitMs);

// A temporary directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// An emulated local card in a fresh state directory, and zepctl run against it.
class Card {
 public:
  // platform: korva3, korva3xt, pelo-o, pelo, pelo-mc or korva4 (`zepd init`);
  // empty leaves the card to be created with defaults on first use.
  explicit Card(const std::string& platform = "");
  const std::string& stateDir() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  Result zepctl(const std::vector<std::string>& args, RunOptions options = {}) const;
  Result zepd(const std::vector<std::string>& args, RunOptions options = {}) const;
  std::vector<std::string> env() const;

 private:
  TempDir dir_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace zeptest
