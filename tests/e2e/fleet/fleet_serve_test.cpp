// SPDX-License-Identifier: Apache-2.0
// One zepd serving a fleet of 200 cards, each at its own loopback address
// (zepd fleet init, zepd serve --fleet), driven by GNU parallel running
// zepctl as docs/fleet.md does; cards taken down, slowed and made to drop
// connections by the zepd fleet verbs while the server runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::readFile;
using zeptest::Result;
using zeptest::TempDir;

constexpr int kCards = 200;
constexpr char kPassword[] = "Fleet-pw-200";

bool haveParallel() { return zeptest::run({"/bin/sh", "-c", "command -v parallel"}).status == 0; }

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// `zepd serve --fleet DIR` as a child: up once it has written DIR/serving,
// stopped with SIGTERM (then SIGKILL after a deadline) when the object goes.
class FleetServer {
 public:
  FleetServer(const std::string& dir, const std::string& log) : dir_(dir) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, 2);
      const std::string zepd = zeptest::binPath("zepd");
      execl(zepd.c_str(), "zepd", "serve", "--fleet", dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!exists(dir + "/serving")) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("zepd serve --fleet ended: " + readFile(log));
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("zepd serve --fleet did not come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FleetServer() { stop(); }
  FleetServer(const FleetServer&) = delete;
  FleetServer& operator=(const FleetServer&) = delete;

  int stop() {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// A fleet made once for the suite, at addresses of this process's own
// (127.N.0.1 on, N from the pid) so that runs side by side do not meet.
class FleetServe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    const std::string pw = home_->file("password");
    zeptest::writeFile(pw, std::string(kPassword) + "\n");
    chmod(pw.c_str(), 0600);
    first_ = "127." + std::to_string(64 + getpid() % 128) + ".0.1";
    Result init =
        zeptest::run({zeptest::binPath("zepd"), "fleet", "init", "--dir", fleetDir(), "--count", std::to_string(kCards),
                      "--addresses", first_, "--platforms", "korva3,korva4,pelo", "--admin-password-file", pw});
    ASSERT_EQ(init.status, 0) << init.err;
  }
  static void TearDownTestSuite() { home_.reset(); }

  void SetUp() override {
    if (!haveParallel()) {
      GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh)";
    }
    zeptest::writeFile(fleetDir() + "/control", "");
    server_ = std::make_unique<FleetServer>(fleetDir(), home_->file("serve.log"));
  }
  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->stop(), 0);
    }
  }

  static std::string fleetDir() { return home_->file("fleet"); }

  static Result shell(const std::string& script, bool fastSleep = true) {
    zeptest::RunOptions options;
    options.cwd = home_->path();
    options.fastSleep = fastSleep;
    options.env = {"PATH=" + std::string(ZEP_TEST_BIN_DIR) + ":/usr/local/bin:/usr/bin:/bin", "HOME=" + home_->path(),
                   "ZEPCTL_PASSWORD_FILE=" + home_->file("password"), "ZEP_CA_FILE=" + fleetDir() + "/ca.crt"};
    return zeptest::run({"/bin/bash", "-c", script}, options);
  }

  // zepd fleet VERB ...; the server takes the control file within 200 ms.
  static void fleet(const std::string& words) {
    Result r = shell("zepd fleet " + words + " --dir fleet");
    ASSERT_EQ(r.status, 0) << r.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }

  static std::string address(int card) {  // 1-based, as the hosts file lists them
    std::istringstream hosts(readFile(fleetDir() + "/hosts"));
    std::string line;
    for (int i = 0; i < card; ++i) std::getline(hosts, line);
    return line;
  }

  static inline std::unique_ptr<TempDir> home_;
  static inline std::string first_;
  std::unique_ptr<FleetServer> server_;
};

// Exit values by card, from a joblog whose command is "zepctl -r CARD ...".
std::vector<std::pair<std::string, int>> jobRows(const std::string& path) {
  std::vector<std::pair<std::string, int>> rows;
  std::istringstream in(readFile(path));
  std::string line;
  std::getline(in, line);
  const std::regex card(R"(-r (\S+))");
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    std::smatch m;
    if (fields.size() >= 9 && std::regex_search(fields[8], m, card))
      rows.emplace_back(m[1], std::atoi(fields[6].c_str()));
  }
  return rows;
}

const char kBackup[] =
    "mkdir -p %1 && parallel --jobs 48 --timeout 120 --joblog %1.log "
    "'zepctl -r {} -u root getconfig -f %1/{}.cfg' :::: fleet/hosts";

std::string backupInto(const std::string& folder) { return std::regex_replace(kBackup, std::regex("%1"), folder); }

TEST_F(FleetServe, EveryCardIsBackedUpTwiceTheSameAndRestored) {
  Result first = shell(backupInto("first"));
  ASSERT_EQ(first.status, 0) << first.err.substr(0, 2000);
  Result second = shell(backupInto("second"));
  ASSERT_EQ(second.status, 0) << second.err.substr(0, 2000);
  const auto rows = jobRows(home_->file("first.log"));
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kCards));
  for (int i = 1; i <= kCards; ++i) {
    const std::string a = readFile(home_->file("first/" + address(i) + ".cfg"));
    EXPECT_NE(a.find("[cfgLanNetworking]"), std::string::npos) << address(i);
    EXPECT_EQ(a, readFile(home_->file("second/" + address(i) + ".cfg"))) << address(i) << " differs";
    EXPECT_EQ(a.find(kPassword), std::string::npos);
  }
  Result restore = shell(
      "parallel --jobs 48 --timeout 120 --joblog restore.log 'zepctl -r {} -u root config -f first/{}.cfg' :::: "
      "fleet/hosts");
  EXPECT_EQ(restore.status, 0) << restore.err.substr(0, 2000);
  for (const auto& [card, exitValue] : jobRows(home_->file("restore.log"))) EXPECT_EQ(exitValue, 0) << card;
}

// Two cards down: the joblog names exactly them; up again, a second pass
// over the joblog's failures (--retry-failed) completes the backup.
TEST_F(FleetServe, CardsDownAreInTheJoblogAndARetryCompletesTheBackup) {
  fleet("stop --cards card00007,card00150");
  Result firstPass = shell(backupInto("down"));
  EXPECT_EQ(firstPass.status, 2) << "parallel's status is the number of failed jobs";
  std::vector<std::string> failed;
  for (const auto& [card, exitValue] : jobRows(home_->file("down.log")))
    if (exitValue != 0) failed.push_back(card);
  EXPECT_EQ(failed, (std::vector<std::string>{address(7), address(150)}));
  Result status = shell("zepd fleet status --dir fleet");
  EXPECT_NE(status.out.find("down:      2"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("platforms: korva3 67 korva4 67 pelo 66"), std::string::npos) << status.out;

  fleet("start --fraction 1");
  Result retry = shell("parallel --retry-failed --joblog down.log");
  EXPECT_EQ(retry.status, 0) << retry.err;
  EXPECT_TRUE(exists(home_->file("down/" + address(7) + ".cfg")));
  EXPECT_TRUE(exists(home_->file("down/" + address(150) + ".cfg")));
}

// A lower bound only: every round trip waits at least the card's latency.
TEST_F(FleetServe, ALatencyOfFiftyMillisecondsIsPaidOnEveryRoundTrip) {
  fleet("slow --cards card00003 --latency 50ms");
  const auto start = std::chrono::steady_clock::now();
  Result r = shell("ZEP_STATS=1 zepctl -r " + address(3) + " -u root getconfig -f slow.cfg", false);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(round_trips=(\d+))"))) << r.err;
  const int trips = std::stoi(m[1]);
  EXPECT_GT(trips, 10);
  EXPECT_GE(ms, trips * 50.0) << trips << " round trips";
}

// A card that cuts every connection, and one that cuts a third of its
// replies: zepctl ends with the library's error and a failure, in time.
TEST_F(FleetServe, DroppedConnectionsEndInTheLibrarysErrorNeverAHang) {
  fleet("drop --cards card00004 --rate 100%");
  fleet("drop --cards card00005 --rate 0.3");
  for (int card : {4, 5}) {
    Result r = shell("timeout 60 zepctl -r " + address(card) + " -u root getconfig -f cut.cfg");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.status, 124) << "zepctl hung on a cut connection";
    EXPECT_NE((r.out + r.err).find("connection to " + address(card) + ":5869 lost"), std::string::npos)
        << r.out << r.err;
  }
}

}  // namespace
