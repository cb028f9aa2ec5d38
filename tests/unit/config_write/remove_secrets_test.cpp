// SPDX-License-Identifier: Apache-2.0
// configRemovePasswordsFromFile: exactly the listed lines go, every other
// byte stays, and the file is replaced whole or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "scripted_controller.h"
#include "support/process.h"

namespace {

using cfgwtest::RunState;
using cfgwtest::ScriptedController;
using zeptest::Output;

namespace fs = std::filesystem;

// Calls configRemovePasswordsFromFile on files in a fresh temporary directory and compares status,
// cfgMsg, printed output and the bytes left behind with exact expectations. The fixture supplies
// the scripted card, the message buffers made by RunState, and a remove() that wraps the call and
// captures what it prints. The tests then read the file back and list its directory, so a
// temporary file left over shows up as an extra name. Line numbers handed to remove() count from
// 1.
const std::string kBlankOut = "\r" + std::string(79, ' ') + "\r";

// Sorted because directory_iterator gives no fixed order. Names starting with a dot are listed
// too, which is what would expose a leftover ".spadmpw." file.
std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RemoveSecrets : public ::testing::Test {
 protected:
  // Declared before `run`: members are built in this order, and RunState asks for the group list
  // as soon as it is constructed.
  ScriptedController card{false};
  RunState run;
  zeptest::TempDir dir;

  // An empty vector turns into a count of 0. The output is read while `capture` is still alive,
  // and is dropped when the caller passes no string.
  int remove(const std::string &path, const std::vector<int> &lines, std::string *out = nullptr) {
    Output capture;
    int status = configRemovePasswordsFromFile(path.c_str(), lines.data(), static_cast<int>(lines.size()));
    if (out != nullptr) *out = capture.text();
    return status;
  }
};

TEST_F(RemoveSecrets, ListedLinesGoByteForByteAndTheModeStays) {
  const std::string path = dir.file("backup.ini");
  // Line 3 is a comment longer than any record; it counts as one line.
  const std::string longComment = "; " + std::string(300, 'c') + "\n";
  zeptest::writeFile(path,
                     "[cfgUserAdmin]\r\n"
                     "cfgUserAdminUserName = bob \r\n" +
                         longComment +
                         "cfgUserAdminPassword=Secret1\n"
                         "\t# keep me\n"
                         "\n"
                         "[cfgDialinUsers]\n"
                         "cfgDialinUsrPppUserPassword=pw");
  // 0640 differs both from the usual 0644 of a new file and from a private 0600, so a mode that
  // was not carried over would show below.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string out;
  ASSERT_EQ(remove(path, {4, 8}, &out), 0);
  EXPECT_EQ(zeptest::readFile(path),
            "[cfgUserAdmin]\r\n"
            "cfgUserAdminUserName = bob \r\n" +
                longComment +
                "\t# keep me\n"
                "\n"
                "[cfgDialinUsers]\n");
  EXPECT_EQ(std::string(cfgMsg), "2 lines removed from config file\n");
  EXPECT_EQ(out, kBlankOut + "Configuration file validated successfully");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"backup.ini"}) << "no temporary file is left";
}

TEST_F(RemoveSecrets, NeverWritesAFixedNameInTheCurrentDirectory) {
  // A link planted where the old fixed temporary name was must not be followed.
  zeptest::TempDir cwd;
  const std::string victim = cwd.file("victim");
  zeptest::writeFile(victim, "precious\n");
  ASSERT_EQ(symlink(victim.c_str(), cwd.file("spadmpw.tmp").c_str()), 0);
  const std::string path = dir.file("b.ini");
  zeptest::writeFile(path, "[g]\nk=v\nsecret=x\n");
  // The current directory belongs to the whole process, so it is put back before the checks and
  // before `cwd` is removed.
  const fs::path saved = fs::current_path();
  fs::current_path(cwd.path());
  int status = remove(path, {3});
  fs::current_path(saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(zeptest::readFile(victim), "precious\n");
  EXPECT_TRUE(fs::is_symlink(cwd.file("spadmpw.tmp")));
  EXPECT_EQ(zeptest::readFile(path), "[g]\nk=v\n");
}

TEST_F(RemoveSecrets, ALinkedFileIsReplacedBehindItsLink) {
  const std::string real = dir.file("real.ini"), link = dir.file("link.ini");
  zeptest::writeFile(real, "[g]\npw=1\nk=2\n");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(remove(link, {2}), 0);
  // Renaming the new file onto the link's own name would turn the link into a plain file and leave
  // the secret in real.ini.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(zeptest::readFile(real), "[g]\nk=2\n");
}

TEST_F(RemoveSecrets, RefusalsLeaveEverythingAsItWas) {
  const std::string path = dir.file("b.ini");
  zeptest::writeFile(path, "[g]\npw=1\n");
  std::string out;
  EXPECT_EQ(remove(path, {}, &out), 255);
  EXPECT_EQ(std::string(cfgMsg), "");
  EXPECT_EQ(configRemovePasswordsFromFile(nullptr, nullptr, 1), 255);
  // The path is 257 characters long, the slash plus 256.
  EXPECT_EQ(remove("/" + std::string(256, 'x'), {1}), 255);
  EXPECT_EQ(std::string(cfgMsg), "") << "those are refused without a message";

  const std::string missing = dir.file("missing.ini");
  // Unlike the refusals above, this one gets as far as opening the file, so it prints the
  // blank-out line and sets a message.
  EXPECT_EQ(remove(missing, {1}, &out), 255);
  EXPECT_EQ(std::string(cfgMsg), "Unable to open file for reading: " + missing);
  EXPECT_EQ(out, kBlankOut);
  EXPECT_EQ(remove(dir.path(), {1}), 255) << "a directory is no configuration file";
  EXPECT_EQ(zeptest::readFile(path), "[g]\npw=1\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"b.ini"});
}

TEST_F(RemoveSecrets, FailedCopyRemovesTheTemporaryFileAndKeepsTheFile) {
  // A file size limit makes the copy fail part way, root or not.
  const std::string path = dir.file("b.ini");
  std::string content = "[g]\npw=1\n";
  // The lines are 46 to 48 bytes each, about 23,900 bytes in all, so the copy runs well past the
  // 4096 byte limit set below.
  for (int i = 0; i < 500; ++i) content += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
  zeptest::writeFile(path, content);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
  // without privileges.
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process. Once ignored, the write past the limit fails with an
  // error that the code under test can handle.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string out;
  int status = remove(path, {2}, &out);
  // Restored before any check, since the limit would also apply to other files this process
  // writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(status, 255);
  // rfind with position 0 is a prefix test, as the rest of the temporary name is not fixed. The
  // prefix also shows that the temporary file sits beside the target.
  EXPECT_EQ(std::string(cfgMsg).rfind("Failed to write to file: " + dir.path() + "/.spadmpw.", 0), 0u) << cfgMsg;
  EXPECT_EQ(out, kBlankOut);
  EXPECT_EQ(zeptest::readFile(path), content);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"b.ini"});
}

}  // namespace
