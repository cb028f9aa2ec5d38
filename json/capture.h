// SPDX-License-Identifier: Apache-2.0
// Runs a function with the process's standard output (descriptor 1 and
// stdout) going to an anonymous memory file, and gives back what it wrote.
// Standard input and standard error are left as they are.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zep::json {

// What an invocation may print that is kept: the rest is not written
// anywhere (the extension sees a failed write, as on a full disk).
constexpr std::size_t kMaxCapturedBytes = 16u << 20;

// The captured output mapped read-only from its memory file (no copy of
// it is made); unmapped when its owner goes.
class MappedOutput {
 public:
  MappedOutput() = default;
  MappedOutput(void *address, std::size_t size) : address_(address), size_(size) {}
  ~MappedOutput();
  MappedOutput(MappedOutput &&other) noexcept { swap(other); }
  MappedOutput &operator=(MappedOutput &&other) noexcept {
    swap(other);
    return *this;
  }
  MappedOutput(const MappedOutput &) = delete;
  MappedOutput &operator=(const MappedOutput &) = delete;
  std::string_view text() const { return {static_cast<const char *>(address_), size_}; }

 private:
  void swap(MappedOutput &other) noexcept {
    std::swap(address_, other.address_);
    std::swap(size_, other.size_);
  }
  void *address_ = nullptr;
  std::size_t size_ = 0;
};

struct Captured {
  int result = 0;
  MappedOutput mapping;
  std::string_view output;  // what was written: a view of `mapping`
  bool cut = false;         // the output reached kMaxCapturedBytes
  bool ok = true;           // false when the output could not be captured or restored
  std::string error;
};

Captured captureStdout(const std::function<int()> &run);

}  // namespace zep::json
