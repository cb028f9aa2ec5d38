// SPDX-License-Identifier: Apache-2.0
// What the INI reader takes in: only regular files, bounded in size and in
// records, read in time linear in their length; and which key lines the
// store can save so that they read back as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "config/ini_records.h"
#include "support/process.h"
#include "zep/zepctlxt_config.h"

namespace {

using zep::ini::OpenRefusal;
using zeptest::TempDir;

struct Opened {
  int status = -1;
  OpenRefusal refusal = OpenRefusal::kNone;
};

// inifileOpen in a child, so that a reader that blocks fails the test at the
// deadline instead of hanging it.
Opened openInChild(const std::string &path) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    InifileFile *file = nullptr;
    Opened got{inifileOpen(path.c_str(), &file), zep::ini::openRefusal()};
    (void)!write(pipeFds[1], &got, sizeof got);
    _exit(0);
  }
  close(pipeFds[1]);
  Opened got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << path << ": inifileOpen still blocked at the deadline";
      close(pipeFds[0]);
      return got;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (read(pipeFds[0], &got, sizeof got) != static_cast<ssize_t>(sizeof got)) ADD_FAILURE() << path;
  close(pipeFds[0]);
  return got;
}

std::string sections(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "[s" + std::to_string(i) + "]\n";
  return text;
}

TEST(IniLimits, OnlyBoundedRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = dir.file("fifo"), sparse = dir.file("sparse"), full = dir.file("full");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  zeptest::writeFile(sparse, "");
  ASSERT_EQ(truncate(sparse.c_str(), zep::ini::kFileMax + 1), 0);
  // Exactly the limit, in comment lines and a header at the very end.
  std::string text;
  const std::string line = "#" + std::string(62, 'c') + "\n";
  while (text.size() < zep::ini::kFileMax) text += line;
  text.resize(zep::ini::kFileMax - 8);
  text += "\n[last]\n";
  ASSERT_EQ(text.size(), zep::ini::kFileMax);
  zeptest::writeFile(full, text);
  const std::string nul = dir.file("nul.ini");
  zeptest::writeFile(nul, std::string("[cfgSerial]\ncfgSerialBaudRate=96") + '\0' + "00\n");
  struct Case {
    std::string path;
    int status;
    OpenRefusal refusal;
  } cases[] = {
      {fifo, INIFILE_ERR_OPEN, OpenRefusal::kNotRegular},
      {dir.path(), INIFILE_ERR_OPEN, OpenRefusal::kNotRegular},
      {"/dev/zero", INIFILE_ERR_OPEN, OpenRefusal::kNotRegular},
      {"/dev/null", INIFILE_ERR_OPEN, OpenRefusal::kNotRegular},
      {sparse, INIFILE_ERR_OPEN, OpenRefusal::kTooLarge},
      // A regular file that claims no size and goes on for far longer.
      {"/proc/self/pagemap", INIFILE_ERR_OPEN, OpenRefusal::kTooLarge},
      {nul, INIFILE_ERR_OPEN, OpenRefusal::kNulByte},
      {dir.file("missing"), INIFILE_ERR_OPEN, OpenRefusal::kNone},
      {full, INIFILE_OK, OpenRefusal::kNone},
  };
  for (const Case &c : cases) {
    Opened got = openInChild(c.path);
    EXPECT_EQ(got.status, c.status) << c.path;
    EXPECT_EQ(got.refusal, c.refusal) << c.path;
  }
}

TEST(IniLimits, RecordsAreBoundedAndManySectionsReadInOrder) {
  TempDir dir;
  const std::string path = dir.file("many.ini");
  // The limit counts sections and keys together; keys before the first
  // header are not kept and do not count.
  zeptest::writeFile(path, "early=1\n" + sections(zep::ini::kRecordsMax - 1) + "k=v\n");
  InifileFile *file = nullptr;
  ASSERT_EQ(inifileOpen(path.c_str(), &file), INIFILE_OK);
  ASSERT_EQ(file->sectionCount, static_cast<int>(zep::ini::kRecordsMax - 1));
  int n = 0;
  InifileSection *last = nullptr;
  for (InifileSection *s = file->firstSection; s != nullptr; s = s->next, ++n) {
    ASSERT_EQ(std::string(s->name), "s" + std::to_string(n));
    ASSERT_EQ(s->lineNumber, n + 2);
    last = s;
  }
  EXPECT_EQ(n, file->sectionCount);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(inifileGetNumKeys(last), 1);
  EXPECT_STREQ(inifileGetKeyValueByName(file, last->name, "k"), "v");
  EXPECT_EQ(inifileGetSectionByName(file, "s0"), file->firstSection);
  inifileClose(file);

  zeptest::writeFile(path, sections(zep::ini::kRecordsMax) + "k=v\n");
  file = nullptr;
  EXPECT_EQ(inifileOpen(path.c_str(), &file), INIFILE_ERR_OPEN);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(zep::ini::openRefusal(), OpenRefusal::kTooLarge);
}

TEST(IniLimits, ManyKeysInOneSectionKeepTheirOrder) {
  TempDir dir;
  const std::string path = dir.file("keys.ini");
  std::string text = "[only]\n";
  const int keys = 50'000;
  for (int i = 0; i < keys; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  zeptest::writeFile(path, text);
  InifileFile *file = nullptr;
  ASSERT_EQ(inifileOpen(path.c_str(), &file), INIFILE_OK);
  InifileSection *only = inifileGetSection(file, 0);
  ASSERT_EQ(inifileGetNumKeys(only), keys);
  int n = 0;
  for (InifileKey *k = only->firstKey; k != nullptr; k = k->next, ++n) {
    ASSERT_EQ(std::string(k->name), "k" + std::to_string(n));
    ASSERT_EQ(std::string(k->value), std::to_string(n));
    ASSERT_EQ(k->lineNumber, n + 2);
  }
  EXPECT_EQ(n, keys);
  inifileClose(file);
}

// The store saves the key and reads the file back: exactly the same one key,
// or for a commented name nothing at all.
bool roundTrips(const std::string &name, const std::string &value, const TempDir &dir) {
  InifileFile *made = inifileCreate();
  InifileSection *section = inifileAddNewSection(made, "grp");
  EXPECT_EQ(inifileSetKeyValueByHandle(section, name.c_str(), value.c_str()), 0);
  const std::string path = dir.file("round.ini");
  EXPECT_EQ(inifileSave(made, path.c_str()), 0);
  inifileClose(made);
  InifileFile *read = nullptr;
  if (inifileOpen(path.c_str(), &read) != INIFILE_OK) return false;
  bool same = read->sectionCount == 1 && std::string(read->firstSection->name) == "grp";
  InifileKey *key = same ? read->firstSection->firstKey : nullptr;
  if (name[0] == '#') {
    same = same && key == nullptr;
  } else {
    same = same && key != nullptr && key->next == nullptr && name == key->name && value == key->value;
  }
  inifileClose(read);
  return same;
}

TEST(IniLimits, KeyLinesThatReadBackAreExactlyThoseTheStoreKeeps) {
  TempDir dir;
  struct Case {
    std::string value;
    bool readsBack;
  } cases[] = {
      {"plain", true},
      {"", true},
      {"a=b=c", true},
      {"[section]", true},
      {"#not a comment", true},
      {"a b", true},
      {"mid\rreturn", true},
      {std::string("bell\a"), true},
      {"x\n[cfgUserAdmin]\ncfgUserAdminPrivilege=0x1ff", false},
      {"\n", false},
      {"a\nno equals sign", false},
      {"x\r", false},
      {"a;b", false},
      {";", false},
      {"tab\t", false},
      {" lead", false},
      {"trail ", false},
      {std::string(255, 'v'), true},
      {std::string(256, 'v'), false},
  };
  for (const Case &c : cases) {
    for (const std::string name : {"cfgObject", "#cfgObject"}) {
      const bool commented = name[0] == '#';
      // A comment line hides everything up to a line end, and then a line
      // that holds a header or a key reads as one.
      const bool expected = commented ? c.value.find("\n[") == std::string::npos : c.readsBack;
      EXPECT_EQ(zep::ini::keyLineReadsBack(name, c.value), expected) << name << "=[" << c.value << "]";
      if (c.value.size() <= zep::ini::kTextMax) {
        EXPECT_EQ(roundTrips(name, c.value, dir), expected) << name << "=[" << c.value << "]";
      }
    }
  }
  // What follows a line end in a comment is read when it is a header or key.
  EXPECT_FALSE(zep::ini::keyLineReadsBack("#cfgObject", "x\ncfgUserAdminPrivilege=0x1ff"));
  // Names the store cannot keep as they are.
  for (const std::string name : {"a=b", " lead", "tab\tname", "semi;colon", "[hdr]"}) {
    EXPECT_FALSE(zep::ini::keyLineReadsBack(name, "v")) << name;
    EXPECT_FALSE(roundTrips(name, "v", dir)) << name;
  }
}

}  // namespace
