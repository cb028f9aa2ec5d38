// SPDX-License-Identifier: Apache-2.0
// zepctl and zepd hold passwords in memory, so neither may be dumped: no core
// file, and no reading of its memory by another process of the same user. A
// process that is not dumpable has its /proc files owned by root, which is
// how the tests see the flag from outside: the programs run as nobody, and
// their /proc/PID/environ must then belong to root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/terminal.h"

namespace {

constexpr uid_t kNobody = 65534;

using Clock = std::chrono::steady_clock;

// argv run as nobody (setpriv executes it in place, keeping the pid).
std::vector<std::string> asNobody(std::vector<std::string> argv) {
  std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

std::string cmdline(const std::string &pidDir) {
  std::ifstream in(pidDir + "/cmdline", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  for (char &c : text)
    if (c == '\0') c = ' ';
  return text;
}

// The process whose command line starts with `program` and holds `marker`,
// once it has executed `program`; -1 at the deadline.
pid_t findProcess(const std::string &program, const std::string &marker) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string line = cmdline(entry.path());
      if (line.rfind(program + " ", 0) == 0 && line.find(marker) != std::string::npos) return std::stoi(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

uid_t procOwner(pid_t pid) {
  struct stat st {};
  if (stat(("/proc/" + std::to_string(pid) + "/environ").c_str(), &st) != 0) return static_cast<uid_t>(-1);
  return st.st_uid;
}

// A directory nobody may use, removed with the TempDir.
class NobodysDir {
 public:
  NobodysDir() { chownAll(); }
  void chownAll() const {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    EXPECT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0) << dir.path();
  }
  zeptest::TempDir dir;
};

// A program started in the background; SIGKILLed and reaped when it goes.
class Background {
 public:
  explicit Background(const std::vector<std::string> &argv, const std::string &cwd = "") {
    pid_ = fork();
    if (pid_ == 0) {
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      // zepd's log lines would only clutter the test's output.
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      std::vector<char *> args;
      for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Background(const Background &) = delete;
  Background &operator=(const Background &) = delete;
  pid_t pid() const { return pid_; }
  // Sends the signal and waits (with a deadline) for the raw wait status.
  int signalAndWait(int sig) {
    kill(pid_, sig);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

bool waitForFile(const std::string &path) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  struct stat st {};
  while (Clock::now() < deadline) {
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> zepctlEnv(const std::string &home) {
  return {"HOME=" + home, "ZEP_LOCAL_STATE=" + home + "/card", std::string("LD_PRELOAD=") + ZEP_TEST_SHIM};
}

TEST(NotDumpable, ZepctlAtThePasswordPromptAndZepdServing) {
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run the programs as nobody";
  // The method first: a program that does nothing about it belongs to nobody.
  Background control(asNobody({"/bin/sleep", "61.25"}));
  pid_t sleeper = findProcess("/bin/sleep", "61.25");
  ASSERT_GT(sleeper, 0);
  ASSERT_EQ(procOwner(sleeper), kNobody) << "the owner of /proc/PID does not show the flag here";

  NobodysDir home;
  // 127.0.3.17:9 has no listener; the marker finds this zepctl.
  zeptest::Terminal term(asNobody({zeptest::binPath("zepctl"), "-r", "127.0.3.17:9", "-i", "getsysinfo"}),
                         zepctlEnv(home.dir.path()));
  ASSERT_TRUE(term.waitFor("username: ")) << term.screen();
  term.type("root\n");
  ASSERT_TRUE(term.waitFor("password: ")) << term.screen();
  pid_t zepctl = findProcess(zeptest::binPath("zepctl"), "127.0.3.17:9");
  ASSERT_GT(zepctl, 0);
  EXPECT_EQ(procOwner(zepctl), 0u) << "zepctl is dumpable at the password prompt";
  term.type("Zq7secretWord\n");
  EXPECT_NE(term.wait(), 0);

  zeptest::Card card("korva3");
  NobodysDir state;
  std::filesystem::copy(card.stateDir(), state.dir.path(), std::filesystem::copy_options::recursive);
  state.chownAll();
  const std::string portFile = state.dir.file("port");
  Background zepd(asNobody({zeptest::binPath("zepd"), "serve", "--state", state.dir.path(), "--listen", "127.0.0.1:0",
                            "--port-file", portFile}));
  ASSERT_TRUE(waitForFile(portFile)) << "zepd serve did not come up as nobody";
  EXPECT_EQ(procOwner(zepd.pid()), 0u) << "zepd serve is dumpable";
}

// The core limit raised for the length of a test.
class CoreLimit {
 public:
  CoreLimit() {
    getrlimit(RLIMIT_CORE, &saved_);
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ok_ = setrlimit(RLIMIT_CORE, &unlimited) == 0;
  }
  ~CoreLimit() { setrlimit(RLIMIT_CORE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

bool holdsCore(const std::string &dir) {
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("core", 0) == 0) return true;
  return false;
}

std::string corePattern() {
  std::ifstream in("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(in, pattern);
  return pattern;
}

TEST(NotDumpable, AbortedZepctlAndZepdLeaveNoCore) {
  CoreLimit limit;
  // Cores land in the dumping process's working directory only with a plain
  // relative pattern; with a pipe or a path elsewhere this cannot be seen.
  const std::string pattern = corePattern();
  if (!limit.ok() || pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos)
    GTEST_SKIP() << "core files cannot be produced here (core_pattern \"" << pattern << "\")";
  zeptest::TempDir controlDir;
  {
    Background control({"/bin/sleep", "62.5"}, controlDir.path());
    ASSERT_GT(findProcess("/bin/sleep", "62.5"), 0);
    const int status = control.signalAndWait(SIGABRT);
    if (!WIFSIGNALED(status) || !WCOREDUMP(status) || !holdsCore(controlDir.path()))
      GTEST_SKIP() << "an ordinary aborted program leaves no core here (core_pattern \"" << pattern << "\")";
  }

  zeptest::TempDir home;
  {
    // zepctl at its first prompt, started in a directory of its own.
    zeptest::TempDir cwd;
    const std::string old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    zeptest::Terminal term({zeptest::binPath("zepctl"), "-r", "127.0.3.18:9", "-i", "getsysinfo"},
                           zepctlEnv(home.path()));
    std::filesystem::current_path(old);
    ASSERT_TRUE(term.waitFor("username: ")) << term.screen();
    pid_t pid = findProcess(zeptest::binPath("zepctl"), "127.0.3.18:9");
    ASSERT_GT(pid, 0);
    kill(pid, SIGABRT);
    term.wait();
    EXPECT_FALSE(holdsCore(cwd.path())) << "zepctl left a core file";
  }

  zeptest::Card card("korva3");
  zeptest::TempDir cwd;
  const std::string portFile = cwd.file("port");
  Background zepd({zeptest::binPath("zepd"), "serve", "--state", card.stateDir(), "--listen", "127.0.0.1:0",
                   "--port-file", portFile},
                  cwd.path());
  ASSERT_TRUE(waitForFile(portFile));
  const int status = zepd.signalAndWait(SIGABRT);
  EXPECT_TRUE(WIFSIGNALED(status) && !WCOREDUMP(status)) << status;
  std::filesystem::remove(portFile);
  EXPECT_FALSE(holdsCore(cwd.path())) << "zepd left a core file";
}

}  // namespace
