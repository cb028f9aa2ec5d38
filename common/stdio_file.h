// SPDX-License-Identifier: Apache-2.0
// The owner of a stdio stream: closed with fclose when it goes. A writer
// that must know whether the last bytes reached the file closes it itself
// (fclose of release()) and checks the result.
#pragma once

#include <cstdio>
#include <memory>

namespace zep::common {

struct StdioClose {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

using StdioFile = std::unique_ptr<std::FILE, StdioClose>;

}  // namespace zep::common
