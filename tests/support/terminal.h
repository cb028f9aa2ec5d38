// SPDX-License-Identifier: Apache-2.0
// Runs a program on a pseudo-terminal, so prompts, echo and single-key input
// behave as they do for a person at a terminal.
#pragma once

#include <string>
#include <vector>

namespace zeptest {

class Terminal {
 public:
  Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Reads until `text` has appeared in the output (or the program ends, or
  // the deadline passes); returns whether it appeared.
  bool waitFor(const std::string& text, int timeoutMs = 10000);
  // Waits until the program has turned the terminal's echo off, as it does
  // before it reads a password: keys typed before that would be echoed, or
  // thrown away by the switch.
  bool waitForEchoOff(int timeoutMs = 10000);
  void type(const std::string& keys);
  // Waits for the program to end and returns its exit status.
  int wait(int timeoutMs = 20000);
  const std::string& screen() const { return output_; }

 private:
  void pump(int timeoutMs);
  int master_ = -1;
  int pid_ = -1;
  bool ended_ = false;
  int status_ = 0;  // kept from whichever call saw the program end
  std::string output_;
};

}  // namespace zeptest
