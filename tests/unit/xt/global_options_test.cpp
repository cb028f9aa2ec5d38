// SPDX-License-Identifier: Apache-2.0
// The global option grammar the host and the extension both scan: which
// letters there are and which take an argument.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zep/zepctl_global_options.h"

namespace {

TEST(GlobalOptions, GrammarAsTheScannerReadsIt) {
  // letter and whether it takes an argument, as the tool has always read them
  const std::string grammar = "v:S:l:L:t:iu:p:r:db";
  std::size_t letters = 0;
  for (std::size_t i = 0; i < grammar.size(); ++i) {
    if (grammar[i] == ':') continue;
    ++letters;
    const bool argument = i + 1 < grammar.size() && grammar[i + 1] == ':';
    const zep::GlobalOption *option = zep::findGlobalOption(grammar[i]);
    ASSERT_NE(option, nullptr) << grammar[i];
    EXPECT_EQ(option->takesArgument, argument) << grammar[i];
    EXPECT_EQ(option->givesBack, grammar[i] == 'S') << grammar[i];
    const char *at = std::strchr(zep::kGlobalOptionLetters.data(), grammar[i]);
    ASSERT_NE(at, nullptr) << grammar[i];
    EXPECT_EQ(at[1] == ':', argument) << grammar[i];
  }
  EXPECT_EQ(std::size(zep::kGlobalOptions), letters);
  EXPECT_EQ(std::strlen(zep::kGlobalOptionLetters.data()), grammar.size());
  EXPECT_EQ(zep::findGlobalOption('h'), nullptr);  // the host's own --help / -h
}

}  // namespace
