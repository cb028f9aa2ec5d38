// SPDX-License-Identifier: Apache-2.0
// The extension's entry as other hosts may call it: argument vectors that no
// shell would build must still end in an answer, never a crash.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using Execute = int (*)(int, char **);

Execute execute() {
  static void *library = dlopen((std::string(ZEP_TEST_LIB_DIR) + "/libzepctlxt4.so.6").c_str(), RTLD_NOW);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Execute>(dlsym(library, "zepctlxtExecute"));
}

// Runs one invocation in a child process on `argc` and the vector given,
// against `card`; its output goes to `outFile`, its result is the exit status.
void invokeAndExit(const zeptest::Card &card, int argc, std::vector<char *> argv, const std::string &outFile) {
  for (const std::string &entry : card.env()) putenv(strdup(entry.c_str()));
  if (std::freopen(outFile.c_str(), "w", stdout) == nullptr) std::_Exit(200);
  const int result = execute()(argc, argv.data());
  std::fflush(stdout);
  std::_Exit(result);
}

TEST(EntryDeathTest, NoWordsAtAllIsTheGeneralHelp) {
  ASSERT_NE(execute(), nullptr) << dlerror();
  zeptest::Card card;
  const std::string out = card.file("out");
  // argc 0: not even the program's own name. Both vectors end where a host's
  // would, with null entries.
  EXPECT_EXIT(invokeAndExit(card, 0, {nullptr, nullptr}, out), testing::ExitedWithCode(0), "");
  const std::string text = zeptest::readFile(out);
  EXPECT_NE(text.find("\nCommand options common to all commands:\n"), std::string::npos) << text;
}

}  // namespace
