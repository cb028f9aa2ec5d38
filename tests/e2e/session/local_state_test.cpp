// SPDX-License-Identifier: Apache-2.0
// A local card that cannot be opened: the tool's fixed line stays on
// standard output, and the library names the directory and the cause on
// standard error; a user who is not root is told what to do instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

constexpr char kLoading[] = "ERROR: loading transport libary (RC=523)\n";

Result zepctlOn(const std::string &state, const std::vector<std::string> &args) {
  zeptest::RunOptions options;
  options.env = {"ZEP_LOCAL_STATE=" + state, "HOME=" + state};
  std::vector<std::string> argv = {zeptest::binPath("zepctl")};
  argv.insert(argv.end(), args.begin(), args.end());
  return zeptest::run(argv, options);
}

TEST(LocalState, AStateThatCannotBeOpenedIsNamedWithItsCause) {
  Card work;  // a scratch folder for the broken states
  const struct {
    const char *name;
    std::function<void(const std::string &)> make;
    const char *cause;
  } cases[] = {
      {"a file", [](const std::string &p) { zeptest::writeFile(p, "not a card\n"); }, "not a directory"},
      {"a corrupt card.db",
       [](const std::string &p) {
         std::filesystem::create_directory(p);
         chmod(p.c_str(), 0700);
         zeptest::writeFile(p + "/card.db", std::string(8192, 'x'));
         chmod((p + "/card.db").c_str(), 0600);
       },
       "database is corrupt"},
      {"another user's directory",
       [](const std::string &p) {
         std::filesystem::create_directory(p);
         chmod(p.c_str(), 0700);
         if (chown(p.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown");
       },
       "belongs to another user (uid 65534)"},
      {"a card.db that is a directory",
       [](const std::string &p) {
         std::filesystem::create_directories(p + "/card.db");
         chmod(p.c_str(), 0700);
       },
       "is not a regular file"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = work.file("state" + std::to_string(++n));
    c.make(state);
    Result r = zepctlOn(state, {"getsysinfo"});
    EXPECT_EQ(r.out, kLoading);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("zepctl: local card " + state + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// A read-only mount, made in a mount namespace of its own; skipped where the
// test may not mount.
TEST(LocalState, AReadOnlyFileSystemIsNamed) {
  Card card;
  ASSERT_EQ(card.zepctl({"getsysinfo"}).status, 0);  // the card, made writable
  const std::string view = card.file("view");
  std::filesystem::create_directory(view);
  const std::string script = "mount --bind " + card.stateDir() + " " + view + " && mount -o remount,bind,ro " + view +
                             " && ZEP_LOCAL_STATE=" + view + " " + zeptest::binPath("zepctl") + " getsysinfo";
  if (zeptest::run({"/usr/bin/unshare", "-m", "true"}).status != 0) GTEST_SKIP() << "no mount namespace here";
  Result r = zeptest::run({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script});
  EXPECT_EQ(r.out, kLoading);
  EXPECT_EQ(r.err, "zepctl: local card " + view + ": read-only file system\n");
}

TEST(LocalState, AUserWhoIsNotRootIsToldToUseRootOrRemote) {
  Card card;
  card.zepctl({"getsysinfo"});
  zeptest::RunOptions options;
  options.env = card.env();
  auto asNobody = [&](const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     zeptest::binPath("zepctl")};
    argv.insert(argv.end(), args.begin(), args.end());
    return zeptest::run(argv, options);
  };
  Result refused = asNobody({"getsysinfo"});
  EXPECT_EQ(refused.out,
            "ERROR: Insufficient privilege level - You do not have\n"
            "the required privileges to run this application locally\n");
  EXPECT_EQ(refused.err,
            "zepctl: the local card needs root: run zepctl as root, or reach a card over the network with -r\n");
  // No hint where none is due: version needs no privilege, and a remote
  // invocation's refusals are its own.
  EXPECT_EQ(asNobody({"version"}).err, "");
  Result remote = asNobody({"-r", "127.0.0.1:1", "getsysinfo"});
  EXPECT_EQ(remote.err.find("needs root"), std::string::npos) << remote.err;
}

}  // namespace
