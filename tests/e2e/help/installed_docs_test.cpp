// SPDX-License-Identifier: Apache-2.0
// What the install step lays down for readers: the manuals, both completions,
// and the README with every guide of docs/ under /usr/share/doc/zepctl (the
// package adds its copyright and changelog there; scripts/package-smoke.sh
// checks the package itself).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

TEST(InstalledDocs, ManualsCompletionsReadmeAndEveryGuide) {
  zeptest::TempDir root;
  zeptest::RunOptions options;
  options.fastSleep = false;
  options.env = {"DESTDIR=" + root.path()};
  const std::string build = std::string(ZEP_TEST_BIN_DIR) + "/..";
  const zeptest::Result r =
      zeptest::run({"/usr/bin/timeout", "-k", "5", "120", "cmake", "--install", build, "--prefix", "/usr"}, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const fs::path usr = fs::path(root.path()) / "usr";
  const fs::path doc = usr / "share/doc/zepctl";
  std::vector<fs::path> expected = {
      usr / "share/man/man1/zepctl.1",
      usr / "share/man/man8/zepd.8",
      usr / "share/bash-completion/completions/zepctl",
      usr / "share/bash-completion/completions/zepd",
      doc / "README.md",
  };
  // The guides keep their place beside the README, so its links hold.
  const fs::path source = ZEP_TEST_SOURCE_DIR;
  for (const auto &entry : fs::recursive_directory_iterator(source / "docs")) {
    const fs::path relative = fs::relative(entry.path(), source / "docs");
    const bool guide = entry.path().extension() == ".md" && relative.parent_path().empty();
    const bool json = !relative.empty() && *relative.begin() == "json" && entry.is_regular_file();
    if (guide || json) expected.push_back(doc / "docs" / relative);
  }
  ASSERT_GT(expected.size(), 10u);
  for (const auto &file : expected) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file << " is not installed";
  }
  EXPECT_EQ(zeptest::readFile((doc / "docs/exit-status.md").string()),
            zeptest::readFile((source / "docs/exit-status.md").string()));
}

}  // namespace
