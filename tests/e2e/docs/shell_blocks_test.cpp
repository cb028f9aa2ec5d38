// SPDX-License-Identifier: Apache-2.0
// Every shell block of README.md and docs/*.md runs as written.
//
// Blocks that count: fences opened with ```sh, ```bash or ```console (of a
// console block only the lines that begin with "$ " are run; the rest is the
// output it shows). A bare ``` fence, ```json and the like show output,
// diagrams or files and are not run; a bare fence that holds a zepctl or zepd
// command line is an error, so a command cannot slip out of the test by its
// fence. A block that cannot run here has the line
//   <!-- doc-test: skip (reason) -->
// right before its fence (docs/layout.md, "Conventions of these documents").
//
// Each document runs in one bash session (-euo pipefail), its blocks in
// order, in a fresh temporary directory with a private HOME, ZEP_LOCAL_STATE
// inside it, the build's bin/ first on PATH and the sleep shim preloaded.
// The session is a process group of its own: whatever a block left running
// is stopped at the end, and the whole run has a deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kSourceDir = ZEP_TEST_SOURCE_DIR;
constexpr auto kDocumentDeadline = std::chrono::seconds(120);
constexpr auto kStopDeadline = std::chrono::seconds(10);

struct Block {
  int line = 0;          // line of the opening fence, counting from 1
  std::string language;  // sh, bash or console
  std::string text;      // the commands, one per line
  bool skipped = false;
  std::string skipReason;
};

struct Document {
  fs::path path;
  std::vector<Block> blocks;
  std::vector<std::string> errors;  // malformed markers, untagged command blocks
};

bool runs(const std::string& language) { return language == "sh" || language == "bash" || language == "console"; }

// A line that reads as a command of ours (after any NAME=value words) rather
// than as its output ("zepctl getsysinfo: ERROR ...") or a diagram.
bool looksLikeCommand(const std::string& line) {
  static const std::regex command(R"(^([A-Z_][A-Z0-9_]*=\S* +)*(zepctl|zepd)( +[-a-z][^:]*)?$)");
  return std::regex_match(line, command);
}

std::string shown(const fs::path& path) { return fs::relative(path, kSourceDir).string(); }

Document parse(const fs::path& path) {
  static const std::regex fence(R"(^```([A-Za-z0-9_+-]*)\s*$)");
  static const std::regex marker(R"(^<!-- doc-test: skip \((.+)\) -->\s*$)");
  Document doc{path, {}, {}};
  std::ifstream in(path);
  std::string line, previous;
  int number = 0;
  bool inside = false;
  Block current;
  while (std::getline(in, line)) {
    ++number;
    std::smatch m;
    if (!inside && std::regex_match(line, m, fence)) {
      inside = true;
      current = Block{number, m[1].str(), "", false, ""};
      std::smatch skip;
      if (std::regex_match(previous, skip, marker)) {
        current.skipped = true;
        current.skipReason = skip[1].str();
      } else if (previous.find("doc-test") != std::string::npos) {
        doc.errors.push_back(shown(path) + ":" + std::to_string(number - 1) +
                             ": not a marker this test reads: " + previous);
      }
    } else if (inside && line.rfind("```", 0) == 0) {
      inside = false;
      if (runs(current.language)) {
        doc.blocks.push_back(current);
      } else if (current.skipped) {
        doc.errors.push_back(shown(path) + ":" + std::to_string(current.line) +
                             ": a skip marker on a block that is not run");
      }
    } else if (inside) {
      if (current.language == "console") {
        if (line.rfind("$ ", 0) == 0) current.text += line.substr(2) + "\n";
      } else {
        current.text += line + "\n";
      }
      if (current.language.empty() && looksLikeCommand(line)) {
        doc.errors.push_back(shown(path) + ":" + std::to_string(number) +
                             ": a command in a block not tagged sh: " + line);
      }
    }
    previous = line;
  }
  if (inside) doc.errors.push_back(shown(path) + ": a fence is never closed");
  return doc;
}

std::vector<fs::path> documents() {
  std::vector<fs::path> paths{kSourceDir / "README.md"};
  for (const auto& entry : fs::directory_iterator(kSourceDir / "docs")) {
    if (entry.path().extension() == ".md") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// One bash script for a document's blocks. Before each block it names the
// block in the output ("### FILE:LINE"); a command that fails is reported with
// its line in the document, its status and the words it ran.
std::string script(const Document& doc) {
  std::string name = shown(doc.path);
  std::ostringstream s;
  s << "set -eEuo pipefail\n"
    << "__doc_test_from=0 __doc_test_line=0\n"
    << "trap '__doc_test_rc=$?; echo \"doc-test: " << name
    << ":$((__doc_test_line + LINENO - __doc_test_from)): status $__doc_test_rc: "
       "$BASH_COMMAND\" >&2' ERR\n"
    << "trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT\n";
  for (const auto& block : doc.blocks) {
    if (block.skipped) continue;
    s << "echo '### " << name << ":" << block.line << "'\n";
    s << "__doc_test_from=$((LINENO + 1)) __doc_test_line=" << block.line + 1 << "\n";
    s << block.text;
  }
  return s.str();
}

struct Outcome {
  int status = -1;  // bash's exit status, 128 + signal, or -1 past the deadline
  std::string output;
};

// The test's environment (sanitizer settings and library paths pass on)
// without what steers zepctl and zepd (ZEP*), then the session's own: the
// build's programs first on PATH, a private HOME, the local card in the
// temporary directory, the sleep shim.
std::vector<std::string> environment(const zeptest::TempDir& dir, const std::string& home) {
  static const std::vector<std::string> own = {"PATH", "HOME", "LD_PRELOAD", "TMPDIR", "LANG", "TERM"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name.rfind("ZEP", 0) == 0 || std::find(own.begin(), own.end(), name) != own.end()) continue;
    env.push_back(entry);
  }
  const std::string path = std::string(ZEP_TEST_BIN_DIR) + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  for (const std::string& entry : {"PATH=" + path, "HOME=" + home, "ZEP_LOCAL_STATE=" + dir.file("local"),
                                   std::string("LD_PRELOAD=") + ZEP_TEST_SHIM, std::string("LANG=C.UTF-8"),
                                   std::string("TERM=dumb"), "TMPDIR=" + dir.path()}) {
    env.push_back(entry);
  }
  return env;
}

// Runs a script in its own process group; stops the group when the script
// ends or its deadline passes, and reaps all of it.
Outcome runScript(const std::string& text, const zeptest::TempDir& dir,
                  std::chrono::seconds limit = kDocumentDeadline) {
  const std::string scriptPath = dir.file("doc.sh");
  const std::string logPath = dir.file("doc.log");
  const std::string work = dir.file("work");
  const std::string home = dir.file("home");
  fs::create_directory(work);
  fs::create_directory(home);
  chmod(home.c_str(), 0700);
  zeptest::writeFile(scriptPath, text);
  // Whatever a block leaves running comes back to this process when bash
  // ends, so that it can be reaped here.
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  std::vector<std::string> env = environment(dir, home);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char bash[] = "/bin/bash";
  std::vector<char*> argv{bash, const_cast<char*>(scriptPath.c_str()), nullptr};
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    setpgid(0, 0);
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = ::open("/dev/null", O_RDONLY);
    if (log < 0 || null < 0 || chdir(work.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    signal(SIGPIPE, SIG_DFL);
    execve(bash, argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);

  Outcome outcome;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stop the rest of the group: politely first, then for good.
  kill(-pid, SIGTERM);
  const auto stopBy = Clock::now() + kStopDeadline;
  while (true) {
    pid_t done = waitpid(-pid, &status, WNOHANG);
    if (done < 0) break;  // nothing of the group is left
    if (done == 0 && Clock::now() > stopBy) kill(-pid, SIGKILL);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  outcome.output = zeptest::readFile(logPath);
  return outcome;
}

// The output from the last block that began, where a failure is.
std::string lastBlock(const std::string& output) {
  auto at = output.rfind("### ");
  std::string tail = at == std::string::npos ? output : output.substr(at);
  constexpr size_t kMost = 8000;
  return tail.size() > kMost ? "..." + tail.substr(tail.size() - kMost) : tail;
}

class ShellBlocks : public ::testing::TestWithParam<fs::path> {};

TEST_P(ShellBlocks, RunAsWritten) {
  const Document doc = parse(GetParam());
  for (const auto& error : doc.errors) ADD_FAILURE() << error;
  const auto toRun = std::count_if(doc.blocks.begin(), doc.blocks.end(), [](const Block& b) { return !b.skipped; });
  for (const auto& block : doc.blocks) {
    if (block.skipped) {
      std::cout << "skipped " << shown(doc.path) << ":" << block.line << " (" << block.skipReason << ")\n";
    }
  }
  std::cout << shown(doc.path) << ": " << toRun << " blocks run, " << doc.blocks.size() - toRun << " skipped\n";
  if (toRun == 0) return;

  zeptest::TempDir dir;
  const Outcome outcome = runScript(script(doc), dir);
  // What the blocks printed, for ctest -V.
  if (outcome.status == 0) std::cout << outcome.output;
  EXPECT_EQ(outcome.status, 0) << (outcome.status == -1 ? "past the deadline; " : "") << shown(doc.path)
                               << ", output of the failing block:\n"
                               << lastBlock(outcome.output);
}

std::string testName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Docs, ShellBlocks, ::testing::ValuesIn(documents()), testName);

// The blocks that do not run here, per document: a new one is a choice to
// make here too, not a way around the test.
TEST(ShellBlockSkips, AreTheKnownFew) {
  struct Skips {
    const char* document;
    long count;
  };
  const Skips known[] = {{"README.md", 2},        {"docs/getting-started.md", 1},
                         {"docs/fwupdate.md", 1}, {"docs/remote.md", 1},
                         {"docs/zepd.md", 1},     {"docs/monitoring.md", 1}};
  for (const auto& path : documents()) {
    const Document doc = parse(path);
    const long skipped = std::count_if(doc.blocks.begin(), doc.blocks.end(), [](const Block& b) { return b.skipped; });
    long expected = 0;
    for (const auto& k : known) {
      if (shown(path) == k.document) expected = k.count;
    }
    EXPECT_EQ(skipped, expected) << shown(path);
  }
}

// The parser itself, on a small document: which fences count, markers, and
// commands hidden in a bare fence.
TEST(ShellBlockParser, FencesMarkersAndUntaggedCommands) {
  zeptest::TempDir dir;
  const std::string path = dir.file("sample.md");
  zeptest::writeFile(path,
                     "```sh\necho one\n```\n"
                     "<!-- doc-test: skip (needs systemd) -->\n```sh\nsystemctl start x\n```\n"
                     "```console\n$ echo two\ntwo\n```\n"
                     "```json\n{}\n```\n"
                     "```\nzepctl: local card /x: not a directory\n```\n"
                     "```\nzepd serve --state d\n```\n"
                     "```\nzepctl (host/) --> lib\nZEP_X=1 zepctl -r h getsysinfo\n```\n"
                     "<!-- doc-test: skip () -->\n```bash\ntrue\n```\n");
  const Document doc = parse(path);
  ASSERT_EQ(doc.blocks.size(), 4u);
  struct Expected {
    int line;
    const char* language;
    const char* text;
    bool skipped;
  };
  const Expected expected[] = {{1, "sh", "echo one\n", false},
                               {5, "sh", "systemctl start x\n", true},
                               {8, "console", "echo two\n", false},
                               {26, "bash", "true\n", false}};
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    EXPECT_EQ(doc.blocks[i].line, expected[i].line) << i;
    EXPECT_EQ(doc.blocks[i].language, expected[i].language) << i;
    EXPECT_EQ(doc.blocks[i].text, expected[i].text) << i;
    EXPECT_EQ(doc.blocks[i].skipped, expected[i].skipped) << i;
  }
  EXPECT_EQ(doc.blocks[1].skipReason, "needs systemd");
  ASSERT_EQ(doc.errors.size(), 3u);
  EXPECT_NE(doc.errors[0].find(":19: a command in a block not tagged sh"), std::string::npos) << doc.errors[0];
  EXPECT_NE(doc.errors[1].find(":23: a command in a block not tagged sh"), std::string::npos) << doc.errors[1];
  EXPECT_NE(doc.errors[2].find(":25: not a marker"), std::string::npos) << doc.errors[2];
}

// A failing block is reported with its document line, and a server a block
// left running is stopped with the session.
TEST(ShellBlockRunner, ReportsTheFailingLineAndStopsWhatWasLeftRunning) {
  zeptest::TempDir docs;
  const std::string path = docs.file("failing.md");
  zeptest::writeFile(path,
                     "text\n```sh\n\n"
                     "tail -f /dev/null &\necho $! > " +
                         docs.file("pid") +
                         "\n```\n"
                         "```sh\ntrue\nfalse\n```\n");
  zeptest::TempDir dir;
  const Outcome outcome = runScript(script(parse(path)), dir);
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.output.find("failing.md:9: status 1: false"), std::string::npos) << outcome.output;
  const pid_t left = std::stoi(zeptest::readFile(docs.file("pid")));
  EXPECT_NE(kill(left, 0), 0) << "the background job still runs";
}

// A block that never ends is stopped at the deadline, and said to be.
TEST(ShellBlockRunner, StopsABlockThatHangsAtTheDeadline) {
  zeptest::TempDir docs;
  const std::string path = docs.file("hangs.md");
  zeptest::writeFile(path, "```sh\necho started\ntail -f /dev/null\n```\n");
  zeptest::TempDir dir;
  const Outcome outcome = runScript(script(parse(path)), dir, std::chrono::seconds(1));
  EXPECT_EQ(outcome.status, -1) << outcome.output;
  EXPECT_NE(outcome.output.find("started"), std::string::npos) << outcome.output;
}

}  // namespace
