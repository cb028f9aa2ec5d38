// SPDX-License-Identifier: Apache-2.0
// The fleet recipe of docs/fleet.md, run as written: GNU parallel drives
// zepctl across cards served by zepd on loopback ports, with --tag, bounded
// jobs, a backup file per card, a joblog, retries and one exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/zepd_server.h"

namespace {

using zeptest::readFile;
using zeptest::Result;
using zeptest::TempDir;

constexpr char kPassword[] = "Fleet-pw-1";

bool haveParallel() { return zeptest::run({"/bin/sh", "-c", "command -v parallel"}).status == 0; }

// One card: its state directory, made with `zepd init`, and `zepd serve` on a
// loopback port the kernel picks, stopped with SIGTERM when the object goes.
class ServedCard {
 public:
  ServedCard(const std::string& dir, const std::string& passwordFile) : dir_(dir) {
    Result init =
        zeptest::run({zeptest::binPath("zepd"), "init", "--state", dir_, "--admin-password-file", passwordFile});
    if (init.status != 0) throw std::runtime_error("zepd init: " + init.err);
    start();
  }
  ~ServedCard() { stop(); }
  ServedCard(const ServedCard&) = delete;
  ServedCard& operator=(const ServedCard&) = delete;

  // Serves the card on the port it had, or on a new one the first time.
  void start() {
    server_ = std::make_unique<zeptest::ZepdServer>(dir_, dir_ + "/serve.log", port_);
    port_ = server_->port();
  }

  // SIGTERM, then the exit status (128 + signal when it had to be killed).
  int stop() { return server_ ? server_->stop() : -1; }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& stateDir() const { return dir_; }

 private:
  std::string dir_;
  int port_ = 0;
  std::unique_ptr<zeptest::ZepdServer> server_;
};

// A host list of `count` served cards, a private password file and a home
// for the pinned certificates; shell commands run in the fleet's folder with
// zepctl on PATH and the password in ZEPCTL_PASSWORD_FILE.
class Fleet {
 public:
  explicit Fleet(int count) {
    passwordFile_ = dir_.file("password");
    zeptest::writeFile(passwordFile_, std::string(kPassword) + "\n");
    chmod(passwordFile_.c_str(), 0600);
    std::string hosts;
    for (int i = 0; i < count; ++i) {
      cards_.push_back(std::make_unique<ServedCard>(dir_.file("card" + std::to_string(i)), passwordFile_));
      hosts += cards_.back()->address() + "\n";
    }
    zeptest::writeFile(dir_.file("hosts"), hosts);
  }

  Result shell(const std::string& script) const {
    zeptest::RunOptions options;
    options.cwd = dir_.path();
    options.env = {"PATH=" + std::string(ZEP_TEST_BIN_DIR) + ":/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_.path(),
                   "ZEPCTL_PASSWORD_FILE=" + passwordFile_};
    return zeptest::run({"/bin/bash", "-c", script}, options);
  }

  // Seconds the script took, and its result.
  std::pair<double, Result> timed(const std::string& script) const {
    const auto start = std::chrono::steady_clock::now();
    Result r = shell(script);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), r};
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  ServedCard& card(int i) { return *cards_.at(i); }
  int size() const { return static_cast<int>(cards_.size()); }

 private:
  TempDir dir_;
  std::string passwordFile_;
  std::vector<std::unique_ptr<ServedCard>> cards_;
};

// The recipe's commands (docs/fleet.md).
const std::string kBackup =
    "mkdir -p backups && parallel --tag --jobs 8 --timeout 120 --retries 3 --joblog backup.joblog "
    "'zepctl -v 2 -r {} -u root getconfig -f backups/{}.cfg || { s=$?; sleep 10; exit $s; }' :::: hosts";
const std::string kRestore =
    "parallel --tag --jobs 8 --timeout 120 --retries 3 --joblog restore.joblog "
    "'zepctl -v 2 -r {} -u root config -f backups/{}.cfg || { s=$?; sleep 10; exit $s; }' :::: hosts";
const std::string kOneAfterAnother =
    "mkdir -p serial && status=0; while read -r card; do "
    "zepctl -v 2 -r \"$card\" -u root getconfig -f \"serial/$card.cfg\" || status=1; done < hosts; exit $status";

struct JobRow {
  std::string card;
  int exitValue = -1;
};

// The joblog's rows after its header; the card is the {} of the command,
// which parallel quotes as '127.0.0.1:PORT'.
std::vector<JobRow> jobRows(const std::string& path) {
  std::vector<JobRow> rows;
  std::istringstream in(readFile(path));
  std::string line;
  std::getline(in, line);  // Seq Host Starttime ...
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() < 9) continue;
    JobRow row;
    row.exitValue = std::atoi(fields[6].c_str());
    const auto open = fields[8].find("-r '");
    if (open != std::string::npos) row.card = fields[8].substr(open + 4, fields[8].find('\'', open + 4) - open - 4);
    rows.push_back(row);
  }
  return rows;
}

int rowsFor(const std::vector<JobRow>& rows, const std::string& card, bool failed) {
  int n = 0;
  for (const auto& r : rows) n += r.card == card && (r.exitValue != 0) == failed;
  return n;
}

void expectCompleteBackup(const std::string& path) {
  const std::string text = readFile(path);
  for (const char* section : {"[idZepInfo]", "[cfgLanNetworking]", "[cfgUserAdmin]", "[cfgZepSecurity]"})
    EXPECT_NE(text.find(section), std::string::npos) << path << " lacks " << section;
  EXPECT_EQ(text.find(kPassword), std::string::npos) << path << " holds the password";
}

TEST(Fleet, BackupAndRestoreOfTwentyCardsInParallel) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh)";
  Fleet fleet(20);

  auto [parallelSeconds, backup] = fleet.timed(kBackup);
  ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
  auto rows = jobRows(fleet.file("backup.joblog"));
  ASSERT_EQ(rows.size(), 20u) << readFile(fleet.file("backup.joblog"));
  for (int i = 0; i < fleet.size(); ++i) {
    const std::string card = fleet.card(i).address();
    EXPECT_EQ(rowsFor(rows, card, false), 1) << card;
    expectCompleteBackup(fleet.file("backups/" + card + ".cfg"));
  }
  // -v 2 leaves only errors in the tagged stream: a clean run prints none.
  EXPECT_EQ(backup.out.find("ERROR"), std::string::npos) << backup.out;

  // Every card's netmask is changed, then the backups put every card back.
  for (int i = 0; i < fleet.size(); ++i) {
    Result set = fleet.shell("zepctl -r " + fleet.card(i).address() +
                             " -u root config -g cfgLanNetworking -o cfgNicNetmask 255.255.0.0");
    ASSERT_EQ(set.status, 0) << set.out;
  }
  Result restore = fleet.shell(kRestore);
  ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
  rows = jobRows(fleet.file("restore.joblog"));
  ASSERT_EQ(rows.size(), 20u);
  for (int i = 0; i < fleet.size(); ++i) {
    const std::string card = fleet.card(i).address();
    EXPECT_EQ(rowsFor(rows, card, false), 1) << card;
    Result now = fleet.shell("zepctl -r " + card + " -u root getconfig -f after.cfg");
    ASSERT_EQ(now.status, 0) << now.out;
    EXPECT_EQ(readFile(fleet.file("after.cfg")), readFile(fleet.file("backups/" + card + ".cfg"))) << card;
  }

  auto [serialSeconds, serial] = fleet.timed(kOneAfterAnother);
  ASSERT_EQ(serial.status, 0) << serial.out;
  for (int i = 0; i < fleet.size(); ++i) expectCompleteBackup(fleet.file("serial/" + fleet.card(i).address() + ".cfg"));
  std::printf("fleet of 20 cards, getconfig -f backup: parallel --jobs 8 %.2f s, one after another %.2f s\n",
              parallelSeconds, serialSeconds);
  RecordProperty("parallel_seconds", std::to_string(parallelSeconds));
  RecordProperty("one_after_another_seconds", std::to_string(serialSeconds));

  for (int i = 0; i < fleet.size(); ++i) EXPECT_EQ(fleet.card(i).stop(), 0) << fleet.card(i).address();
}

TEST(Fleet, FailedCardsAreRetriedAndTheRunFailsAsOne) {
  if (!haveParallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh)";
  Fleet fleet(4);
  const std::string flaky = fleet.card(1).address();
  const std::string down = fleet.card(2).address();

  // Card 1 is being reset for its first requests: --retries brings it in.
  Result fault = zeptest::run({zeptest::binPath("zepd"), "fault", "--state", fleet.card(1).stateDir(), "add",
                               "transport", "569", "--operation", "object-get", "--count", "3"});
  ASSERT_EQ(fault.status, 0) << fault.err;
  // Card 2 is not served at all.
  ASSERT_EQ(fleet.card(2).stop(), 0);

  Result first = fleet.shell(kBackup);
  EXPECT_EQ(first.status, 1) << "parallel exits with the number of cards that failed\n" << first.out;
  // The tagged stream says which card failed and why.
  EXPECT_NE(first.out.find(down + "\t"), std::string::npos) << first.out;
  auto rows = jobRows(fleet.file("backup.joblog"));
  EXPECT_EQ(rowsFor(rows, down, false), 0);
  // parallel keeps the last try only; the used-up rule shows the card was met
  // while it was resetting, and still came in.
  EXPECT_EQ(rowsFor(rows, flaky, false), 1);
  EXPECT_EQ(zeptest::run({zeptest::binPath("zepd"), "fault", "--state", fleet.card(1).stateDir(), "list"}).out,
            "no fault rules\n");
  EXPECT_TRUE(readFile(fleet.file("backups/" + flaky + ".cfg")).find("[cfgUserAdmin]") != std::string::npos);
  for (int i : {0, 3}) expectCompleteBackup(fleet.file("backups/" + fleet.card(i).address() + ".cfg"));

  // The card comes back; --resume-failed runs only the card that failed.
  fleet.card(2).start();
  ASSERT_EQ(fleet.card(2).address(), down);
  Result again = fleet.shell(
      "parallel --resume-failed --tag --jobs 8 --timeout 120 --retries 3 --joblog backup.joblog "
      "'zepctl -v 2 -r {} -u root getconfig -f backups/{}.cfg || { s=$?; sleep 10; exit $s; }' :::: hosts");
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  rows = jobRows(fleet.file("backup.joblog"));
  EXPECT_EQ(rowsFor(rows, down, false), 1);
  for (int i : {0, 1, 3}) EXPECT_EQ(rowsFor(rows, fleet.card(i).address(), false), 1) << "ran again";
  expectCompleteBackup(fleet.file("backups/" + down + ".cfg"));
}

}  // namespace
