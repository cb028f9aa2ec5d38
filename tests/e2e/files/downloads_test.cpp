// SPDX-License-Identifier: Apache-2.0
// A download replaces the local file only when the card has sent all of it:
// with the card failing every transfer, the file is as it was, on both
// transports, and no temporary file is left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "support/served_card.h"

namespace {

using filestest::runWithin;
using zeptest::Result;

// Directory iteration has no fixed order, so the names are sorted to compare equal to a literal
// list. Names starting with a dot are listed too, so a hidden temporary file would show.
std::vector<std::string> names(const std::string &dir) {
  std::vector<std::string> found;
  for (const auto &e : std::filesystem::directory_iterator(dir)) found.push_back(e.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// Starts with the same BEGIN line as a real certificate, so that line alone cannot tell a replaced
// file from an untouched one; the last test block also compares the whole text.
const std::string kPrecious = "-----BEGIN CERTIFICATE-----\nprecious, kept by the administrator\n";

TEST(Downloads, AFailingCardLeavesTheLocalFileAsItWas) {
  zeptest::ServedCard served("korva4", "Dl-pw-123");
  const zeptest::Card &card = served.card;
  // The fault is set once and stays until the clear below, so all four runs, two commands on two
  // transports, meet it.
  Result fault = card.zepd({"fault", "--state", card.stateDir(), "add", "transport", "569", "--operation", "file-get"});
  ASSERT_EQ(fault.status, 0) << fault.out << fault.err;
  struct Case {
    const char *transport;
    std::vector<std::string> login;
  };
  const std::vector<Case> cases = {
      {"local", {}},
      {"remote", {"-r", served.address(), "-u", "root", "-p", "Dl-pw-123"}},
  };
  for (const Case &c : cases) {
    for (const char *command : {"sslcertdownload", "sslcsrgen"}) {
      SCOPED_TRACE(std::string(c.transport) + " " + command);
      // A fresh folder for each run: whatever the listing shows besides precious.pem was left by
      // this run.
      zeptest::TempDir work;
      const std::string file = work.file("precious.pem");
      zeptest::writeFile(file, kPrecious);
      ASSERT_EQ(chmod(file.c_str(), 0640), 0);
      std::vector<std::string> args = c.login;
      if (std::string(command) == "sslcertdownload") {
        args.insert(args.end(), {"sslcertdownload", "-t", "1", "-f", file});
      } else {
        args.insert(args.end(), {"sslcsrgen", "-u", "-f", file});
      }
      Result r = runWithin("zepctl", args, card.env());
      EXPECT_NE(r.status, 0) << r.out << r.err;
      // Status 137 is 128 + 9 (SIGKILL). The check above would accept it as a failure, so a hang
      // has to be ruled out separately.
      EXPECT_NE(r.status, 137) << "killed at the deadline";
      EXPECT_EQ(zeptest::readFile(file), kPrecious);
      EXPECT_EQ(names(work.path()), std::vector<std::string>{"precious.pem"}) << "no temporary file is left";
    }
  }

  // Once the card works again the file is replaced whole, keeping its mode.
  ASSERT_EQ(card.zepd({"fault", "--state", card.stateDir(), "clear"}).status, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.transport);
    zeptest::TempDir work;
    const std::string file = work.file("precious.pem");
    zeptest::writeFile(file, kPrecious);
    // 0640 is neither the 0644 a new file gets under the usual umask nor the 0600 of a mkstemp
    // file, so a replacement that kept its own mode would show.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    std::vector<std::string> args = c.login;
    args.insert(args.end(), {"sslcertdownload", "-t", "1", "-f", file});
    Result r = runWithin("zepctl", args, card.env());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string text = zeptest::readFile(file);
    EXPECT_NE(text, kPrecious);
    EXPECT_EQ(text.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u) << text;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names(work.path()), std::vector<std::string>{"precious.pem"});
  }
}

}  // namespace
