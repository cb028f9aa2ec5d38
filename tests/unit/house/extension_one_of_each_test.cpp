// SPDX-License-Identifier: Apache-2.0
// The extension has one of each: one boundary where its C++ meets C (every
// catch is in runtime/guarded.h) and one command line builder (the overflow
// marker is written only in runtime/command_line.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const kParts[] = {"xt", "runtime", "config", "commands"};

struct Rule {
  const char *what;
  std::regex pattern;
  const char *onlyIn;  // the one file that may hold it
};

const Rule kRules[] = {
    {"a catch", std::regex(R"(\bcatch\s*\()"), "runtime/guarded.h"},
    {"the overflow marker", std::regex(R"re("!\?")re"), "runtime/command_line.h"},
};

std::vector<std::string> offences(const fs::path &root, const fs::path &file) {
  const std::string relative = fs::relative(file, root).generic_string();
  std::ifstream in(file);
  std::vector<std::string> found;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string code = line.substr(0, line.find("//"));  // a comment may name them
    for (const Rule &rule : kRules) {
      if (relative != rule.onlyIn && std::regex_search(code, rule.pattern))
        found.push_back(std::string(rule.what) + " in " + relative + ":" + std::to_string(number) + ": " + line);
    }
  }
  return found;
}

TEST(House, OneBoundaryAndOneCommandLineInTheExtension) {
  const fs::path root = ZEP_TEST_SOURCE_DIR;
  std::vector<std::string> found;
  int files = 0;
  for (const char *part : kParts) {
    for (const auto &entry : fs::recursive_directory_iterator(root / part)) {
      const std::string name = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      if (name.size() > 9 && name.compare(name.size() - 9, 9, "_test.cpp") == 0) continue;
      ++files;
      for (std::string &line : offences(root, entry.path())) found.push_back(std::move(line));
    }
  }
  ASSERT_GT(files, 50) << "the extension was not found under " << root;
  std::ostringstream shown;
  for (const std::string &line : found) shown << line << "\n";
  EXPECT_TRUE(found.empty()) << shown.str();
}

}  // namespace
