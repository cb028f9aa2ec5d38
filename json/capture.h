// Runs a function with the process's standard output (descriptor 1 and
// stdout) going to an anonymous memory file, and gives back what it wrote.
// Standard input and standard error are left as they are.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zep::json {

// What an invocation may print that is kept: the rest is not written
// anywhere (the extension sees a failed write, as on a full disk).
constexpr std::size_t kMaxCapturedBytes = 16u << 20;

struct Captured {
  int result = 0;
  std::string output;
  bool cut = false;  // the output reached kMaxCapturedBytes
  bool ok = true;  // false when the output could not be captured or restored
  std::string error;
};

Captured captureStdout(const std::function<int()> &run);

}  // namespace zep::json
