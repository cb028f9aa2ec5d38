// SPDX-License-Identifier: Apache-2.0
// zepd(8) describes every command and option zepd's usage texts name, and
// formats cleanly.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/process.h"
#include "zepd_help.h"

namespace {

const std::string kManual = std::string(ZEP_TEST_SOURCE_DIR) + "/docs/zepd.8";

// The page's text as a reader sees its words: escaped hyphens read as
// hyphens, font changes as a blank.
std::string manualText() {
  const std::string source = zeptest::readFile(kManual);
  std::string text;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '-') {
      text += '-';
      ++i;
    } else if (source[i] == '\\' && i + 2 < source.size() && source[i + 1] == 'f') {
      text += ' ';
      i += 2;
    } else {
      text += source[i];
    }
  }
  return text;
}

TEST(ZepdManual, NamesEveryCommandAndOptionOfTheHelp) {
  const std::string manual = manualText();
  const auto described = zeptest::longOptions(manual);
  for (const auto &command : zeptest::kZepdCommands) {
    EXPECT_NE(manual.find(".B " + command), std::string::npos) << command;
    for (const auto &option : zeptest::longOptions(zeptest::zepdHelp(command))) {
      EXPECT_EQ(described.count(option), 1u) << "zepd " << command << " " << option;
    }
  }
}

TEST(ZepdManual, FormatsWithoutWarnings) {
  zeptest::RunOptions options;
  options.fastSleep = false;
  const zeptest::Result r =
      zeptest::run({"/usr/bin/timeout", "-k", "5", "60", "groff", "-man", "-Tutf8", "-ww", "-z", kManual}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
