// SPDX-License-Identifier: Apache-2.0
// Programs started in the background so a test can kill them with SIGKILL at
// a moment of its choosing, and the loop counts those kill tests share.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

extern char **environ;

namespace faulttest {

// Iterations of each kill loop: a handful by default so the suite stays
// fast; bench/faults.sh sets ZEP_FAULT_LOOPS for the long runs.
inline int loops(int byDefault) {
  const char *text = std::getenv("ZEP_FAULT_LOOPS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : byDefault;
}

class Child {
 public:
  // argv[0] is a path; `env` entries are added to the test's environment.
  // Output goes to `logPath` (or nowhere).
  Child(const std::vector<std::string> &argv, const std::vector<std::string> &env,
        const std::string &logPath = "/dev/null") {
    std::vector<std::string> strings;
    for (char **e = environ; *e != nullptr; ++e) strings.emplace_back(*e);
    strings.push_back(std::string("LD_PRELOAD=") + ZEP_TEST_SHIM);
    // In the sanitizer build a child killed while LeakSanitizer checks it at
    // exit leaves a report of the interrupted check, not of a leak.
    if (const char *asan = std::getenv("ASAN_OPTIONS"))
      strings.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
    strings.insert(strings.end(), env.begin(), env.end());
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : strings) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    started_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      // Later entries win: execve keeps the first of two equal names, so
      // the list is given reversed.
      std::vector<char *> reversed(envp.rbegin() + 1, envp.rend());
      reversed.push_back(nullptr);
      execve(args[0], args.data(), reversed.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t pid() const { return pid_; }

  // Sends SIGKILL `after` the start (at once when that has passed) and
  // reaps the child. True when the kill came before the child had ended.
  bool killAfter(std::chrono::microseconds after) { return killAt(started_ + after); }

  // The same at a moment given outright.
  bool killAt(std::chrono::steady_clock::time_point when) {
    std::this_thread::sleep_until(when);
    bool ended = waitpid(pid_, &status_, WNOHANG) == pid_;
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
    pid_ = -1;
    return !ended && WIFSIGNALED(status_);
  }

  // Waits for the end; the exit status, or 128 + the signal.
  int wait() {
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  std::chrono::steady_clock::time_point started_;
};

// How long one uninterrupted run takes (the shortest of three); the kills
// are spread over it.
// `prepare` runs untimed before each.
template <typename Run, typename Prepare>
std::chrono::microseconds timed(Run run, Prepare prepare) {
  std::chrono::microseconds shortest = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    if (took < shortest) shortest = took;
  }
  return shortest;
}

template <typename Run>
std::chrono::microseconds timed(Run run) {
  return timed(run, [] {});
}

// A moment to kill at: anywhere from the start to a little past a whole run.
inline std::chrono::microseconds killMoment(std::mt19937 &random, std::chrono::microseconds whole) {
  std::uniform_int_distribution<long> pick(0, whole.count() * 6 / 5);
  return std::chrono::microseconds(pick(random));
}

}  // namespace faulttest
