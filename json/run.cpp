// SPDX-License-Identifier: Apache-2.0
#include "json/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "json/capture.h"
#include "json/document.h"

namespace zep::json {

namespace {
// An exit status has 8 bits: results outside 0-255 must never read as success.
int exitStatus(int result) { return (result >= 0 && result <= 255) ? result : 255; }

// A piece of the document in one write(2) where the descriptor takes it
// whole; what is left goes through stdout, whose error state the host
// reports.
void writeOut(std::string_view text) {
  std::fflush(stdout);
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}
}  // namespace

bool takeJsonOption(std::vector<char *> &args) {
  if (args.size() < 2 || args[1] == nullptr || std::strcmp(args[1], "--json") != 0) return false;
  args.erase(args.begin() + 1);
  return true;
}

int runJson(const std::function<int(int, char **)> &execute, std::vector<char *> args) {
  std::vector<char *> argv = std::move(args);
  if (argv.empty() || argv.back() != nullptr) argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;
  Captured captured = captureStdout([&] { return execute(argc, argv.data()); });
  if (!captured.ok) {
    std::fprintf(stderr, "zepctl: --json: %s\n", captured.error.c_str());
    return 127;
  }
  Outcome outcome;
  for (int i = 1; i < argc; ++i) outcome.words.emplace_back(argv[static_cast<std::size_t>(i)]);
  outcome.status = exitStatus(captured.result);
  outcome.result = captured.result;
  outcome.output = captured.output;  // the mapping lives while the document is written
  outcome.cut = captured.cut;
  // On one line; text that is not UTF-8 is written with U+FFFD in its place.
  writeDocument(outcome, loadedLibraryTexts(), writeOut, "\n");
  return outcome.status;
}

}  // namespace zep::json
