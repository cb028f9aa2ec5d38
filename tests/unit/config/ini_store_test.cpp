// SPDX-License-Identifier: Apache-2.0
// The INI store: what the reader makes of tricky lines, what the writer
// writes, and how every operation treats bad handles.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "zep/zepctlxt_config.h"

namespace {

using zeptest::readFile;
using zeptest::TempDir;
using zeptest::writeFile;

// The defaulted comparison includes the line number, so a key with the right text found at the
// wrong line still fails a test.
struct Key {
  std::string name, value;
  int line;
  bool operator==(const Key &) const = default;
};
// Keys are compared as a sequence, which makes their order and any duplicates part of the
// expectation.
struct Section {
  std::string name;
  int line;
  std::vector<Key> keys;
  bool operator==(const Section &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Section &s) {
  out << "[" << s.name << "]@" << s.line << "{";
  for (const Key &k : s.keys) out << k.name << "=" << k.value << "@" << k.line << ";";
  return out << "}";
}

// `path` is built from `dir`, so `dir` must stay declared before it.
class IniFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("test.ini");

  // Opens text as a file; the handle is closed by the fixture.
  int open(const std::string &text) {
    // Each call overwrites the same file and does not close an earlier handle, so a test that
    // opens more than once closes in between.
    writeFile(path, text);
    return inifileOpen(path.c_str(), &file);
  }
  void TearDown() override {
    // A test that closes the handle itself must set `file` to null, or it would be closed twice.
    if (file != nullptr) {
      EXPECT_EQ(inifileClose(file), 0);
    }
  }
  InifileFile *file = nullptr;
};

// Copies the whole file into plain values through the public calls, stepping by position until a
// null handle ends each loop. The key count is checked against the keys actually reached, so a
// stale counter shows as well.
std::vector<Section> read(InifileFile *file) {
  std::vector<Section> out;
  for (int i = 0; InifileSection *s = inifileGetSection(file, i); ++i) {
    Section section{inifileGetSectionName(s), inifileGetSectionLineNumber(s), {}};
    for (int j = 0; InifileKey *k = inifileGetKey(s, j); ++j)
      section.keys.push_back({inifileGetKeyName(k), inifileGetKeyValue(k), inifileGetKeyLineNumber(k)});
    EXPECT_EQ(inifileGetNumKeys(s), static_cast<int>(section.keys.size()));
    out.push_back(section);
  }
  return out;
}

TEST_F(IniFileTest, TrickyLines) {
  // At 402 characters this is longer than the 255 a value may have, but the limit does not apply
  // to comments.
  const std::string longComment = "# " + std::string(400, 'c');
  // The line has 313 characters, of which 10 remain as the value once the semicolon has cut it.
  // The limit is therefore taken after the cut.
  const std::string longCut = "k=" + std::string(10, 'v') + ";" + std::string(300, 'x');
  struct Case {
    const char *what;
    std::string text;
    std::vector<Section> expected;
  } cases[] = {
      {"header with spaces inside and around, text after the bracket",
       "  [  cfgLan Networking  ] trailing ] text\n",
       {{"cfgLan Networking", 1, {}}}},
      {"key with spaces around '=' and a trailing comment",
       "[s]\n  name   =   some value  ; note\n",
       {{"s", 1, {{"name", "some value", 2}}}}},
      {"further '=' belong to the value; nothing after '=' is empty",
       "[s]\na=b=c\nempty=\n",
       {{"s", 1, {{"a", "b=c", 2}, {"empty", "", 3}}}}},
      {"comments after spaces; a tab before '#' makes a key",
       "[s]\n   # x=1\n  ; y=2\n\t#z=3\n",
       {{"s", 1, {{"#z", "3", 4}}}}},
      {"tabs are removed wherever they stand", "[\ts\t]\nna\tme\t=\tva\tlue\n", {{"s", 1, {{"name", "value", 2}}}}},
      {"a semicolon cuts a value", "[s]\npw=abc;def\n", {{"s", 1, {{"pw", "abc", 2}}}}},
      {"CRLF line ends", "[s]\r\na=1\r\nb=2\r\n", {{"s", 1, {{"a", "1", 2}, {"b", "2", 3}}}}},
      {"duplicate sections and keys are kept in order",
       "[u]\nn=1\nn=2\n[u]\nn=3\n",
       {{"u", 1, {{"n", "1", 2}, {"n", "2", 3}}}, {"u", 4, {{"n", "3", 5}}}}},
      {"keys before the first header are dropped", "a=1\nb=2\n[s]\nc=3\n", {{"s", 3, {{"c", "3", 4}}}}},
      {"no header at all", "a=1\n\n# c\n", {}},
      {"lines without '=' and blank lines are ignored but counted",
       "\n\n[s]\njunk\n\n   \nk=v",
       {{"s", 3, {{"k", "v", 7}}}}},
      {"a long comment is one line", longComment + "\n[s]\nk=v\n", {{"s", 2, {{"k", "v", 3}}}}},
      {"a long line cut short by ';' is fine",
       "[s]\n" + longCut + "\nz=1\n",
       {{"s", 1, {{"k", std::string(10, 'v'), 2}, {"z", "1", 3}}}}},
      {"255 characters fit",
       "[s]\n" + std::string(255, 'n') + "=" + std::string(255, 'v') + "\n",
       {{"s", 1, {{std::string(255, 'n'), std::string(255, 'v'), 2}}}}},
      {"a header without ']' is not a header", "[s]\n[broken=1\n", {{"s", 1, {{"[broken", "1", 2}}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(open(c.text), 0);
    EXPECT_EQ(read(file), c.expected);
    EXPECT_EQ(inifileGetOpenErrorLine(), 0);
    inifileClose(file);
    // Without this `TearDown` would close the handle a second time, and a failed open in the next
    // round would leave it behind.
    file = nullptr;
  }
}

// One character over 255 refuses the whole file instead of shortening the text, since a cut name
// or value would pass for a real one. The line of the first offence is kept for the message: in
// the first case header, key and empty line come before it, giving 4.
TEST_F(IniFileTest, OverlongNamesAndValuesRefuseTheFile) {
  struct Case {
    const char *what;
    std::string text;
    int line;
  } cases[] = {
      {"value of 256", "[s]\na=1\n\nk=" + std::string(256, 'v') + "\n", 4},
      {"name of 256", "[s]\n" + std::string(256, 'n') + "=1\n", 2},
      {"value of 300 after spaces are trimmed", "[s]\nk =   " + std::string(300, 'v') + "  \n", 2},
      {"section name of 256", "# c\n[" + std::string(256, 's') + "]\n", 2},
      {"even before the first header", "k=" + std::string(256, 'v') + "\n[s]\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from a value that is not null shows that a failed open clears the handle. It also
    // matters to `TearDown`, which would otherwise try to close this made-up address.
    file = reinterpret_cast<InifileFile *>(0x1);
    EXPECT_EQ(open(c.text), INIFILE_ERR_TOO_LONG);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(inifileGetOpenErrorLine(), c.line);
  }
  ASSERT_EQ(open("[s]\n"), 0);
  EXPECT_EQ(inifileGetOpenErrorLine(), 0) << "a later open clears the line";
}

TEST_F(IniFileTest, OpenFailures) {
  // As the pointer starts out non-null, the check after the first call proves that even a null
  // path clears it.
  InifileFile *f = reinterpret_cast<InifileFile *>(0x1);
  EXPECT_EQ(inifileOpen(nullptr, &f), 1);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(inifileOpen(path.c_str(), nullptr), 1);
  EXPECT_EQ(inifileOpen(dir.file("missing.ini").c_str(), &f), 1);
  // With its slash the path has 257 characters; it is refused with the same code 1 as a missing
  // file.
  std::string longPath = "/" + std::string(256, 'p');
  EXPECT_EQ(inifileOpen(longPath.c_str(), &f), 1);
  EXPECT_EQ(f, nullptr);
}

TEST_F(IniFileTest, SaveWritesCanonicalText) {
  // The input mixes what saving must tidy up: the comments go, " x = 1 " becomes "x=1", the tab
  // before y is dropped and ";c" is cut off. The section named "[]" and its key do not come back
  // as text.
  ASSERT_EQ(open("; head\n[ a ]\n x = 1 \n\n\n[b]\n\ty=2;c\n[]\nlost=1\n[c]\n"), 0);
  InifileSection *b = inifileGetSectionByName(file, "b");
  // Setting a key with an empty name succeeds, but the writer leaves such a key out.
  ASSERT_EQ(inifileSetKeyValueByHandle(b, "", "skipped"), 0);
  std::string out = dir.file("out.ini");
  ASSERT_EQ(inifileSave(file, out.c_str()), 0);
  // The empty-named section writes only its separating empty line.
  EXPECT_EQ(readFile(out), "[a]\nx=1\n\n[b]\ny=2\n\n\n[c]\n");
}

TEST_F(IniFileTest, SaveOfAnEmptyFileAndRoundTrip) {
  InifileFile *made = inifileCreate();
  ASSERT_NE(made, nullptr);
  std::string out = dir.file("empty.ini");
  // A store without sections produces a file of zero bytes, not an empty line.
  EXPECT_EQ(inifileSave(made, out.c_str()), 0);
  EXPECT_EQ(readFile(out), "");

  // Setting by name creates the section when there is none of that name.
  ASSERT_EQ(inifileSetKeyValueByName(made, "cfgUserAdmin", "cfgUserAdminUserName", "root"), 0);
  // The second section has the same name, and a lookup by name finds the first one, so the key
  // below has to be set through the handle.
  InifileSection *second = inifileAddNewSection(made, "cfgUserAdmin");
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(inifileSetKeyValueByHandle(second, "#cfgUserAdminPassword", ""), 0);
  ASSERT_EQ(inifileSave(made, out.c_str()), 0);
  const std::string text = "[cfgUserAdmin]\ncfgUserAdminUserName=root\n\n[cfgUserAdmin]\n";
  EXPECT_EQ(readFile(out), text + "#cfgUserAdminPassword=\n");
  EXPECT_EQ(inifileClose(made), 0);

  // Read back, the key named with '#' is a comment and is gone.
  ASSERT_EQ(inifileOpen(out.c_str(), &file), 0);
  // Saving over the file just read works because the store holds the contents in memory. The
  // second section stays, although its only key was lost as a comment.
  ASSERT_EQ(inifileSave(file, out.c_str()), 0);
  EXPECT_EQ(readFile(out), text);
}

// A save that breaks off halfway must leave the earlier file whole, so the new text may take its
// place only once it is complete.
TEST_F(IniFileTest, FailedSaveKeepsTheOldFile) {
  InifileFile *made = inifileCreate();
  // 200 characters of value carry the saved text well past the limit of 64 bytes set below.
  ASSERT_EQ(inifileSetKeyValueByName(made, "s", "k", std::string(200, 'v').c_str()), 0);
  std::string out = dir.file("keep.ini");
  writeFile(out, "old content\n");

  // A write that runs past the file size limit fails with EFBIG.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards without special rights.
  small.rlim_cur = 64;
  // By default this signal ends the process. Ignored, it lets the write return an error that the
  // store can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  int status = inifileSave(made, out.c_str());
  // Limit and handler are restored before the first check, because a failing check prints text
  // that could itself run into the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(status, INIFILE_ERR_WRITE);
  EXPECT_EQ(readFile(out), "old content\n");
  EXPECT_EQ(inifileSave(made, dir.file("no/such/dir.ini").c_str()), INIFILE_ERR_WRITE);
  size_t entries = 0;
  // keep.ini is the only file to be found: this test never calls `open`, so test.ini does not
  // exist.
  for (auto &e : std::filesystem::directory_iterator(dir.path())) entries += !e.path().empty();
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
  EXPECT_EQ(inifileClose(made), 0);
}

TEST_F(IniFileTest, SaveKeepsModeAndLinks) {
  InifileFile *made = inifileCreate();
  ASSERT_EQ(inifileSetKeyValueByName(made, "s", "k", "v"), 0);
  std::string real = dir.file("real.ini"), link = dir.file("link.ini");
  writeFile(real, "old\n");
  // The mode is set explicitly because the one given at creation depends on the process's umask.
  chmod(real.c_str(), 0640);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  // Saving goes through the link. Replacing the link itself would leave real.ini with its old text
  // and turn link.ini into a regular file.
  ASSERT_EQ(inifileSave(made, link.c_str()), 0);
  struct stat st {};
  // `lstat` looks at the link itself, while `stat` below would follow it.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(real), "[s]\nk=v\n");
  EXPECT_EQ(inifileClose(made), 0);
}

// Each function is given null or a live object of another kind. The casts point at real objects of
// the store, so a function has to recognise the kind of what it is handed and refuse it, rather
// than just test for null.
TEST(IniHandles, BadHandlesNeverFault) {
  InifileFile *file = inifileCreate();
  InifileSection *section = inifileAddNewSection(file, "s");
  ASSERT_EQ(inifileSetKeyValueByHandle(section, "k", "v"), 0);
  InifileKey *key = inifileGetKey(section, 0);
  auto *sectionAsFile = reinterpret_cast<InifileFile *>(section);
  auto *keyAsSection = reinterpret_cast<InifileSection *>(key);
  auto *fileAsKey = reinterpret_cast<InifileKey *>(file);

  // The file operations tell the cases apart: 2 for a null handle, 4 for one of the wrong kind.
  EXPECT_EQ(inifileClose(nullptr), 2);
  EXPECT_EQ(inifileClose(sectionAsFile), 4);
  EXPECT_EQ(inifileSave(nullptr, "x"), 2);
  EXPECT_EQ(inifileSave(sectionAsFile, "x"), 4);
  EXPECT_EQ(inifileGetSection(sectionAsFile, 0), nullptr);
  EXPECT_EQ(inifileGetSection(file, 1), nullptr);
  EXPECT_EQ(inifileGetSection(file, -1), nullptr);
  EXPECT_EQ(inifileGetSectionName(keyAsSection), nullptr);
  EXPECT_EQ(inifileGetNumKeys(keyAsSection), 0);
  // -1 marks a bad handle. 0 is a valid answer for something made in memory, as lines of a file
  // are counted from 1.
  EXPECT_EQ(inifileGetSectionLineNumber(nullptr), -1);
  EXPECT_EQ(inifileGetSectionLineNumber(section), 0) << "made in memory";
  EXPECT_EQ(inifileGetKeyLineNumber(nullptr), -1);
  EXPECT_EQ(inifileGetKeyLineNumber(key), 0);
  EXPECT_EQ(inifileGetKeyName(fileAsKey), nullptr);
  EXPECT_EQ(inifileGetKeyValue(fileAsKey), nullptr);
  EXPECT_EQ(inifileGetKey(keyAsSection, 0), nullptr);
  EXPECT_EQ(inifileGetKeyByName(keyAsSection, "k"), nullptr);
  EXPECT_EQ(inifileGetSectionByName(sectionAsFile, "s"), nullptr);
  EXPECT_EQ(inifileGetKeyValueByName(file, "s", "missing"), nullptr);
  // A good handle used among the bad ones shows that the refused calls have not harmed the store.
  EXPECT_STREQ(inifileGetKeyValueByName(file, "s", "k"), "v");
  EXPECT_EQ(inifileAddNewSection(sectionAsFile, "t"), nullptr);
  // Both arguments are checked: a wrong key in a good section and a good key in a wrong section
  // give the same code 1.
  EXPECT_EQ(inifileRemoveKey(section, fileAsKey), 1);
  EXPECT_EQ(inifileRemoveKey(keyAsSection, key), 1);
  // Closing comes last, as every handle used above belongs to this file.
  EXPECT_EQ(inifileClose(file), 0);
}

// When several arguments are bad, the code returned shows which check comes first, and callers may
// rely on that order.
TEST(IniHandles, SetOperationsCheckInOrder) {
  InifileFile *file = inifileCreate();
  InifileSection *section = inifileAddNewSection(file, "s");
  auto *sectionAsFile = reinterpret_cast<InifileFile *>(section);
  const std::string n256(256, 'n'), n255(255, 'n'), v256(256, 'v');

  // The rows overlap on purpose. A null file wins over long names (2), a long section name over a
  // long key (8), a long key over a wrong handle (9), and only then is the wrong handle reported
  // (4). The last row uses names of 255 characters, which are accepted.
  struct Case {
    InifileFile *file;
    const char *section, *key, *value;
    int status;
  } byName[] = {
      {nullptr, n256.c_str(), n256.c_str(), "v", 2},        {file, n256.c_str(), n256.c_str(), "v", 8},
      {sectionAsFile, "s", n256.c_str(), "v", 9},           {sectionAsFile, "s", "k", "v", 4},
      {file, "s", "k", v256.c_str(), INIFILE_ERR_TOO_LONG}, {file, n255.c_str(), n255.c_str(), "v", 0},
  };
  for (const Case &c : byName) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(inifileSetKeyValueByName(c.file, c.section, c.key, c.value), c.status);
  }
  // Position 0 is "s" and position 1 the section with the name of 255 characters, so anything at
  // position 2 would come from a refused call.
  EXPECT_EQ(inifileGetSection(file, 2), nullptr) << "only the good call added a section";

  // Here a null section gives 4, the same as a wrong kind, while 2 stands for a null key or value.
  // That differs from the call by name, where 2 means a null file.
  EXPECT_EQ(inifileSetKeyValueByHandle(nullptr, "k", "v"), 4);
  EXPECT_EQ(inifileSetKeyValueByHandle(reinterpret_cast<InifileSection *>(file), "k", "v"), 4);
  EXPECT_EQ(inifileSetKeyValueByHandle(section, nullptr, "v"), 2);
  EXPECT_EQ(inifileSetKeyValueByHandle(section, "k", nullptr), 2);
  EXPECT_EQ(inifileSetKeyValueByHandle(section, n256.c_str(), "v"), 9);
  EXPECT_EQ(inifileSetKeyValueByHandle(section, "k", v256.c_str()), INIFILE_ERR_TOO_LONG);
  // The row with the long value also aimed at "s", so this covers the calls by name and by handle
  // alike.
  EXPECT_EQ(inifileGetNumKeys(section), 0) << "failed sets leave the file unchanged";

  EXPECT_EQ(inifileAddNewSection(file, n256.c_str()), nullptr);
  EXPECT_NE(inifileAddNewSection(file, n255.c_str()), nullptr);
  EXPECT_EQ(inifileClose(file), 0);
}

TEST(IniHandles, SetFindsFirstAndRemoveKeepsOrder) {
  InifileFile *file = inifileCreate();
  InifileSection *first = inifileAddNewSection(file, "s");
  InifileSection *second = inifileAddNewSection(file, "s");
  ASSERT_NE(first, second);
  // Of two sections with one name the lookup returns the earlier, so the second can be reached
  // only by handle or position.
  EXPECT_EQ(inifileGetSectionByName(file, "s"), first);
  for (const char *k : {"a", "b", "c"}) ASSERT_EQ(inifileSetKeyValueByName(file, "s", k, k), 0);
  // Setting an existing key replaces its value in place: the count stays 3 and "b" keeps its
  // position between "a" and "c".
  ASSERT_EQ(inifileSetKeyValueByName(file, "s", "b", "B"), 0);
  EXPECT_EQ(inifileGetNumKeys(first), 3);
  EXPECT_EQ(inifileGetNumKeys(second), 0);
  EXPECT_STREQ(inifileGetKeyValueByName(file, "s", "b"), "B");

  // The key is a valid one but belongs to the first section; removal checks membership, not just
  // the kind of handle.
  EXPECT_EQ(inifileRemoveKey(second, inifileGetKey(first, 0)), 1) << "not a key of that section";
  ASSERT_EQ(inifileRemoveKey(first, inifileGetKeyByName(first, "b")), 0);
  EXPECT_EQ(inifileGetNumKeys(first), 2);
  EXPECT_STREQ(inifileGetKeyName(inifileGetKey(first, 0)), "a");
  EXPECT_STREQ(inifileGetKeyName(inifileGetKey(first, 1)), "c");
  // Taking the last key and then the only one left empties the list from its end. The append
  // further down would be lost, or hang on a removed key, if the end of the list were not updated
  // each time.
  ASSERT_EQ(inifileRemoveKey(first, inifileGetKey(first, 1)), 0);
  ASSERT_EQ(inifileRemoveKey(first, inifileGetKey(first, 0)), 0);
  // On an empty section `inifileGetKey` returns null, so this also covers removing a null key.
  EXPECT_EQ(inifileRemoveKey(first, inifileGetKey(first, 0)), 1) << "no keys left";
  // Keys appended after a removal go to the tail.
  ASSERT_EQ(inifileSetKeyValueByHandle(first, "d", "4"), 0);
  EXPECT_STREQ(inifileGetKeyName(inifileGetKey(first, 0)), "d");
  EXPECT_EQ(inifileClose(file), 0);
}

TEST(IniHandles, TextHelpers) {
  // Only the plain space counts, so the tabs of the last row stay. "  a b  " shows the difference:
  // stripping removes the inner space too and gives "ab", while trimming touches one end only.
  struct Case {
    const char *in, *stripped, *left, *right;
  } cases[] = {
      {"  a b  ", "ab", "a b  ", "  a b"},
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    // The helpers change the text in place, so each gets a writable copy of its own.
    std::string s = c.in, l = c.in, r = c.in;
    EXPECT_EQ(inifileStripChar(s.data(), ' '), 0);
    inifileTrimLeft(l.data());
    inifileTrimRight(r.data());
    // The comparison goes through `c_str()` because the helpers shorten the characters without
    // telling the string object, whose size stays as it was.
    EXPECT_STREQ(s.c_str(), c.stripped);
    EXPECT_STREQ(l.c_str(), c.left);
    EXPECT_STREQ(r.c_str(), c.right);
  }
}

}  // namespace
