// SPDX-License-Identifier: Apache-2.0
// The card's state is private to the user who runs it, whatever the umask:
// zepd and the local transport make the state directory 0700 and every
// file of the card 0600, and refuse a directory or file another user could
// have planted or could change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/zepd_server.h"

namespace {

namespace fs = std::filesystem;
using zeptest::Result;

constexpr uid_t kNobody = 65534;

// The umask of the test process (and so of every program it runs).
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask &) = delete;
  Umask &operator=(const Umask &) = delete;

 private:
  mode_t old_;
};

mode_t modeOf(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A temporary directory another user may pass through, with the password
// file for zepd init in it.
struct OpenRoot {
  OpenRoot() {
    ::chmod(root.path().c_str(), 0755);
    zeptest::writeFile(password(), "Private-state-1\n");
    ::chmod(password().c_str(), 0600);
  }
  std::string dir(const std::string &name, mode_t mode = 0755) const {
    const std::string path = root.file(name);
    EXPECT_EQ(::mkdir(path.c_str(), mode), 0);
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::string password() const { return root.file("password"); }
  zeptest::TempDir root;
};

// A program run with a deadline: `timeout` kills it if it hangs (on a FIFO,
// say).
Result runWithin(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "60"};
  argv.insert(argv.end(), args.begin(), args.end());
  zeptest::RunOptions options;
  options.env = env;
  return zeptest::run(argv, options);
}

Result zepd(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {zeptest::binPath("zepd")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runWithin(argv);
}

// zepctl on the local card kept in `state`.
Result localZepctl(const std::string &state, const std::vector<std::string> &args) {
  std::vector<std::string> argv = {zeptest::binPath("zepctl")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runWithin(argv, {"ZEP_LOCAL_STATE=" + state, "HOME=" + state + "-home"});
}

// What the nobody user gets trying to read `path`: the errno, 0 when it
// could. The child is killed if it does not answer in time.
int errnoOfNobodyReading(const std::string &path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::_exit(fd >= 0 ? 0 : errno);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file in `dir` is 0600 but the port file, which no one else may write.
void expectPrivate(const std::string &dir, const std::vector<std::string> &mustHold) {
  EXPECT_EQ(modeOf(dir), 0700u) << dir;
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    names.push_back(name);
    EXPECT_EQ(modeOf(entry.path().string()), name == "serve.port" ? 0644u : 0600u) << name;
  }
  for (const std::string &name : mustHold)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " missing";
}

TEST(PrivateState, ZepdInitIntoAnOpenDirectoryLeavesNothingForOthers) {
  Umask anything(0);
  OpenRoot root;
  const std::string state = root.dir("state", 0755);
  Result init = zepd({"init", "--state", state, "--admin-password-file", root.password()});
  ASSERT_EQ(init.status, 0) << init.out << init.err;
  expectPrivate(state, {"card.db", "server.key", "server.crt"});
  // While zepd serves and another zepd writes, the -wal and -shm files are
  // there: private too.
  {
    zeptest::ZepdServer server(state, root.root.file("zepd.log"));
    Result fill = zepd({"log", "fill", "--state", state, "--zeplog", "50"});
    ASSERT_EQ(fill.status, 0) << fill.err;
    expectPrivate(state, {"card.db", "card.db-wal", "card.db-shm", "serve.port"});
    EXPECT_EQ(errnoOfNobodyReading(state + "/card.db"), EACCES);
    EXPECT_EQ(server.stop(), 0);
  }
  // A card made before, with its files open to all: the next zepd that
  // opens it closes them.
  ::chmod(state.c_str(), 0755);
  ::chmod((state + "/card.db").c_str(), 0644);
  zeptest::writeFile(state + "/card.db-journal", "");
  ::chmod((state + "/card.db-journal").c_str(), 0666);
  Result show = zepd({"show", "--state", state});
  EXPECT_EQ(show.status, 0) << show.err;
  expectPrivate(state, {"card.db"});
}

TEST(PrivateState, TheLocalCardIsPrivateToo) {
  Umask anything(0);
  OpenRoot root;
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "an existing 0755 directory" : "a directory zepctl makes");
    const std::string state = existing ? root.dir("local", 0755) : root.root.file("made/on/first/use");
    Result r = localZepctl(state, {"getsel", "-i"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectPrivate(state, {"card.db"});
    EXPECT_EQ(errnoOfNobodyReading(state + "/card.db"), EACCES);
  }
  // The parents made on the way are not open to writing by others.
  EXPECT_EQ(modeOf(root.root.file("made")), 0755u);
}

TEST(PrivateState, WhatAnotherUserCouldChangeIsRefused) {
  struct Case {
    const char *name;
    // Sets up the state directory to use below `root`; returns its path.
    std::function<std::string(const OpenRoot &)> plant;
    // What zepd init says of the directory; files in it it takes for a card
    // that is there, or one it cannot make.
    const char *why;
    // The mode a refused directory keeps (0: not looked at).
    mode_t left = 0;
  };
  auto nobodys = [](const std::string &path) {
    EXPECT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0);
    return path;
  };
  const Case cases[] = {
      {"a directory of another user", [&](const OpenRoot &r) { return nobodys(r.dir("theirs", 0700)); },
       "another user"},
      {"a symlink to a directory of another user",
       [&](const OpenRoot &r) {
         fs::create_directory_symlink(nobodys(r.dir("theirs", 0700)), r.root.file("link"));
         return r.root.file("link");
       },
       "another user"},
      {"a symlink of another user to a directory of ours",
       [&](const OpenRoot &r) {
         fs::create_directory_symlink(r.dir("ours", 0700), r.root.file("link"));
         nobodys(r.root.file("link"));
         return r.root.file("link");
       },
       "symlink of another user"},
      {"card.db planted as a symlink",
       [&](const OpenRoot &r) {
         const std::string dir = r.dir("ours", 0777);
         zeptest::writeFile(r.root.file("victim"), "precious\n");
         fs::create_symlink(r.root.file("victim"), dir + "/card.db");
         return dir;
       },
       nullptr},
      {"card.db planted as a FIFO",
       [&](const OpenRoot &r) {
         const std::string dir = r.dir("ours", 0777);
         EXPECT_EQ(::mkfifo((dir + "/card.db").c_str(), 0666), 0);
         return dir;
       },
       nullptr},
      {"card.db of another user",
       [&](const OpenRoot &r) {
         const std::string dir = r.dir("ours", 0777);
         zeptest::writeFile(dir + "/card.db", "");
         nobodys(dir + "/card.db");
         return dir;
       },
       nullptr},
      {"card.db-wal planted as a symlink",
       [&](const OpenRoot &r) {
         const std::string dir = r.dir("ours", 0777);
         zeptest::writeFile(r.root.file("victim"), "precious\n");
         fs::create_symlink(r.root.file("victim"), dir + "/card.db-wal");
         return dir;
       },
       nullptr},
      {"a shared directory such as /tmp",
       [&](const OpenRoot &r) {
         const std::string dir = r.dir("shared", 01777);
         return dir;
       },
       "shared directory", 01777},
      {"an open directory that holds other things, not a card",
       [&](const OpenRoot &r) {
         const std::string dir = r.dir("home", 0755);
         zeptest::writeFile(dir + "/notes", "mine\n");
         return dir;
       },
       "holds files but no card", 0755},
      {"a file where the directory should be",
       [&](const OpenRoot &r) {
         zeptest::writeFile(r.root.file("plain"), "");
         return r.root.file("plain");
       },
       "directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool local : {false, true}) {
      SCOPED_TRACE(local ? "local card" : "zepd init");
      OpenRoot root;
      const std::string state = c.plant(root);
      Result r = local ? localZepctl(state, {"getsel", "-i"})
                       : zepd({"init", "--state", state, "--admin-password-file", root.password()});
      EXPECT_NE(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.status, 128 + SIGKILL) << "hung";
      if (!local && c.why != nullptr) {
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
      }
      // Nothing was made or written there.
      struct stat st {};
      EXPECT_TRUE(::lstat((state + "/card.db").c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
          << "a card was written";
      EXPECT_FALSE(fs::exists(state + "/server.key"));
      // A directory refused rather than closed is left as it was.
      if (c.left != 0) {
        EXPECT_EQ(modeOf(state), c.left);
      }
      if (fs::exists(root.root.file("victim"))) {
        EXPECT_EQ(zeptest::readFile(root.root.file("victim")), "precious\n");
      }
    }
  }
}

}  // namespace
