// SPDX-License-Identifier: Apache-2.0
// Every source, header, script and CMake file of the tree names its licence
// in an SPDX line, so that a file added without one fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

zeptest::Result check(const std::string &script) {
  zeptest::RunOptions options;
  options.fastSleep = false;
  return zeptest::run({"/bin/bash", script, "--check"}, options);
}

TEST(Licence, EveryFileOfTheTreeCarriesItsSpdxLine) {
  const zeptest::Result r = check(std::string(ZEP_TEST_SOURCE_DIR) + "/scripts/add-spdx");
  EXPECT_EQ(r.status, 0) << r.err;
}

// The same check over a small tree of its own: it finds the files without the
// line, whatever their kind, and passes once the script has added it.
TEST(Licence, TheCheckNamesAFileWithoutTheLine) {
  zeptest::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "scripts");
  fs::copy_file(fs::path(ZEP_TEST_SOURCE_DIR) / "scripts/add-spdx", root / "scripts/add-spdx");
  zeptest::writeFile((root / "part.cpp").string(), "int x;\n");
  zeptest::writeFile((root / "CMakeLists.txt").string(), "project(x)\n");
  zeptest::writeFile((root / "run").string(), "#!/bin/sh\necho hi\n");
  zeptest::writeFile((root / "notes.md").string(), "no licence line needed\n");
  zeptest::writeFile((root / "done.h").string(), "// SPDX-License-Identifier: Apache-2.0\n#pragma once\n");
  const std::string script = (root / "scripts/add-spdx").string();

  zeptest::Result missing = check(script);
  EXPECT_EQ(missing.status, 1);
  for (const char *name : {"part.cpp", "CMakeLists.txt", "run"})
    EXPECT_NE(missing.err.find(std::string("  ") + name + "\n"), std::string::npos) << name << "\n" << missing.err;
  EXPECT_EQ(missing.err.find("notes.md"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find("done.h"), std::string::npos) << missing.err;

  zeptest::RunOptions options;
  options.fastSleep = false;
  ASSERT_EQ(zeptest::run({"/bin/bash", script}, options).status, 0);
  EXPECT_EQ(zeptest::readFile((root / "part.cpp").string()), "// SPDX-License-Identifier: Apache-2.0\nint x;\n");
  EXPECT_EQ(zeptest::readFile((root / "run").string()), "#!/bin/sh\n# SPDX-License-Identifier: Apache-2.0\necho hi\n");
  EXPECT_EQ(check(script).status, 0) << check(script).err;
}

}  // namespace
