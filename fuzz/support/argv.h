// SPDX-License-Identifier: Apache-2.0
// An argument vector the handlers may scan and modify, from constant words.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace zep::fuzz {

class Argv {
 public:
  Argv(std::initializer_list<const char *> words) : words_(words.begin(), words.end()) { point(); }
  // Words up to the first null.
  explicit Argv(const char *const *words) {
    for (; *words != nullptr; ++words) words_.emplace_back(*words);
    point();
  }
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) { point(); }

  int argc() const { return static_cast<int>(words_.size()); }
  char **argv() { return pointers_.data(); }

 private:
  void point() {
    for (std::string &word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  std::vector<std::string> words_;
  std::vector<char *> pointers_;
};

}  // namespace zep::fuzz
