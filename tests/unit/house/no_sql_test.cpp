// SPDX-License-Identifier: Apache-2.0
// The card's tables are the emulator's own: every other part reaches them
// through the emulator's typed interfaces, so no source outside emulator/
// holds SQL or calls SQLite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const kParts[] = {"xt",   "runtime", "config", "commands", "host", "libzep",
                              "zepd", "proto",   "common", "json",     "tools"};

// A string literal that starts a statement, or a call into SQLite.
const std::regex kSql(
    R"re("\s*(SELECT|INSERT|UPDATE|DELETE\s+FROM|CREATE\s+(TABLE|TRIGGER|INDEX|VIEW)|DROP\s|ALTER\s+TABLE|PRAGMA|REPLACE\s+INTO)\b|\bsqlite3_)re");

std::vector<std::string> sqlLines(const fs::path &file) {
  std::ifstream in(file);
  std::vector<std::string> found;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (std::regex_search(line, kSql)) found.push_back(file.string() + ":" + std::to_string(number) + ": " + line);
  }
  return found;
}

TEST(House, NoSqlOutsideTheEmulator) {
  const fs::path root = ZEP_TEST_SOURCE_DIR;
  std::vector<std::string> found;
  int files = 0;
  for (const char *part : kParts) {
    for (const auto &entry : fs::recursive_directory_iterator(root / part)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      ++files;
      for (std::string &line : sqlLines(entry.path())) found.push_back(std::move(line));
    }
  }
  ASSERT_GT(files, 100) << "the parts were not found under " << root;
  std::ostringstream shown;
  for (const std::string &line : found) shown << line << "\n";
  EXPECT_TRUE(found.empty()) << shown.str();
}

// The check itself sees what it must.
TEST(House, TheCheckSeesStatementsAndSqliteCalls) {
  const struct {
    const char *line;
    bool sql;
  } cases[] = {
      {R"(db.run("UPDATE objects SET value = ?", v);)", true},
      {R"(db.prepare("SELECT id FROM sessions");)", true},
      {R"(  "  DELETE FROM sessions");)", true},
      {R"(sqlite3_exec(handle, text, nullptr, nullptr, nullptr);)", true},
      {R"(// A plain update of the card's objects)", false},
      {R"(std::string selected = "selection";)", false},
  };
  for (const auto &c : cases) EXPECT_EQ(std::regex_search(c.line, kSql), c.sql) << c.line;
}

}  // namespace
