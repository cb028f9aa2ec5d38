// SPDX-License-Identifier: Apache-2.0
// The programs and libraries find their libraries through RUNPATH: never
// through an empty entry (the working directory), so a library planted in
// the folder zepctl or zepd is run from is not loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files_fixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::runWithin;
using zeptest::Result;

// A file shorter than four bytes fails the read and counts as not ELF. The literal is split
// because E is a hex digit and would otherwise be taken into the \x7f escape.
bool isElf(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && std::string(magic, 4) ==
                                  "\x7f"
                                  "ELF";
}

// The RPATH and RUNPATH texts of `file`, as readelf shows them.
std::vector<std::string> searchPaths(const fs::path &file) {
  zeptest::RunOptions plain;
  plain.fastSleep = false;
  Result r = zeptest::run({"/usr/bin/readelf", "-d", file.string()}, plain);
  // EXPECT rather than ASSERT, which can only be used in functions returning void. If readelf
  // fails, the failure is recorded and whatever was found is still returned.
  EXPECT_EQ(r.status, 0) << file << r.err;
  std::vector<std::string> found;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    for (const char *label : {"Library runpath: [", "Library rpath: ["}) {
      const std::size_t at = line.find(label);
      if (at == std::string::npos) continue;
      // Cuts out what stands between the label's bracket and the last one on the line. "[]" gives
      // an empty text, which is kept so that the caller sees it.
      const std::size_t start = at + std::string(label).size();
      found.push_back(line.substr(start, line.rfind(']') - start));
    }
  }
  return found;
}

// Empty pieces are kept, since the loader takes them as the working directory. "/a::/b" has colons
// at 2 and 3 and gives "/a", "" and "/b"; an empty path gives one empty entry.
std::vector<std::string> entries(const std::string &path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t colon; (colon = path.find(':', from)) != std::string::npos; from = colon + 1)
    parts.push_back(path.substr(from, colon - from));
  parts.push_back(path.substr(from));
  return parts;
}

TEST(Runpath, NoEntryOfAnyBuiltFileIsEmptyOrRelative) {
  int checked = 0;
  for (const char *folder : {ZEP_TEST_BIN_DIR, ZEP_TEST_LIB_DIR}) {
    for (const auto &e : fs::directory_iterator(folder)) {
      // is_regular_file follows links, so without the is_symlink test a library would be checked
      // and counted again for each link to it.
      if (!e.is_regular_file() || e.is_symlink() || !isElf(e.path())) continue;
      ++checked;
      for (const std::string &path : searchPaths(e.path())) {
        for (const std::string &entry : entries(path)) {
          EXPECT_FALSE(entry.empty()) << e.path() << ": [" << path << "]";
          EXPECT_TRUE(entry.rfind("$ORIGIN", 0) == 0 || entry.rfind('/', 0) == 0)
              << e.path() << ": [" << path << "] has an entry relative to the working directory";
        }
      }
    }
  }
  // Without a minimum, empty folders would pass with nothing checked. Files that have no search
  // path count as well.
  EXPECT_GE(checked, 4) << "zepctl, zepd and both libraries at least";
}

TEST(Runpath, LibrariesPlantedInTheWorkingDirectoryAreNotLoaded) {
  zeptest::Card card("korva4");
  zeptest::TempDir cwd;
  // Not ELF at all: a loader that tried them would fail to start the program.
  for (const char *name :
       {"libsqlite3.so.0", "libzep4.so.6", "libzepctlxt4.so.6", "libssl.so.3", "libcrypto.so.3", "libstdc++.so.6"}) {
    zeptest::writeFile(cwd.file(name), "planted by someone else\n");
  }
  zeptest::TempDir state;
  struct Case {
    const char *program;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"zepctl", {"getsysinfo"}},
      {"zepd", {"init", "--state", state.path(), "--platform", "korva4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> env = card.env();
    // Makes the glibc loader print each path it tries to stderr, so an attempt in the working
    // directory shows even if the library is then found elsewhere.
    env.push_back("LD_DEBUG=libs");
    Result r = runWithin(c.program, c.args, env, cwd.path());
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find("trying file=" + cwd.path()), std::string::npos);
    // An empty entry can show up as a relative path, which the check for the folder's full name
    // would miss.
    EXPECT_EQ(r.err.find("trying file=./"), std::string::npos);
  }
}

}  // namespace
