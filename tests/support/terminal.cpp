// SPDX-License-Identifier: Apache-2.0
#include "support/terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "support/process.h"

namespace zeptest {

// Starts a program on a pseudo-terminal and lets a test type to it and read its screen. The parent
// keeps the master side; pump() moves what arrives there into output_, and the waiting methods
// call it in their loops. Whichever of them reaps the child sets ended_ and status_, which wait()
// and the destructor rely on later.
Terminal::Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> envStrings = env;
  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    for (const auto& e : envStrings) putenv(const_cast<char*>(e.c_str()));
    signal(SIGPIPE, SIG_DFL);  // as from a shell, whatever the test ignores
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached when execv fails; _exit leaves without running the exit handlers and stdio flushes
    // inherited from the test process.
    _exit(127);
  }
}

Terminal::~Terminal() {
  // Once the child is reaped its pid may belong to another process, so it must not be signalled.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void Terminal::pump(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<size_t>(n));
}

bool Terminal::waitFor(const std::string& text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    size_t before = output_.size();
    pump(static_cast<int>(left.count()));
    // The child is checked only after a pump that added nothing, so pending output is searched
    // first.
    if (output_.size() == before) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return output_.find(text) != std::string::npos;
      }
    }
  }
  return true;
}

bool Terminal::waitForEchoOff(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    termios now{};
    // The master side reports the settings the program made on its own side.
    if (tcgetattr(master_, &now) == 0 && (now.c_lflag & ECHO) == 0) return true;
    pump(1);
  }
  return false;
}

void Terminal::type(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

int Terminal::wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int& status = status_;
  while (!ended_) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      ended_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended_ = true;
      return -1;
    }
    // Draining while waiting keeps a program with much output from blocking on a full terminal and
    // not ending.
    pump(50);
  }
  // Collect what is still buffered on the terminal.
  for (int i = 0; i < 20; ++i) {
    size_t before = output_.size();
    pump(20);
    if (output_.size() == before) break;
  }
  // A program ended by SIGTERM (15) gives 143; the timeout above gives -1 instead.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zeptest
