// SPDX-License-Identifier: Apache-2.0
// zepd init and zepd user do all of what they say or nothing: a bad input
// leaves no card behind, a password change keeps the entry's privilege, and
// a mask is a number or a usage error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/terminal.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Gives zepd bad and good inputs and then looks past its exit status at what is really stored: the
// state folder, the certificate and key files, or the privilege that zepctl reads back. The
// password files are prepared with a chosen mode, because the mode decides about acceptance as
// much as the text does. Where a password is typed instead, a terminal object plays the user. The
// login tests rely on root being in entry 1 and the first added login in entry 2.
bool contains(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

// The mode is set by chmod after writing, since chmod sets exactly these bits whatever the
// process's umask is. Returning the path lets a call stand inside an argument list.
std::string passwordFile(const Card &card, const std::string &name, const std::string &content, mode_t mode) {
  const std::string file = card.file(name);
  zeptest::writeFile(file, content);
  chmod(file.c_str(), mode);
  return file;
}

// The privilege the card holds in entry `index` (local getconfig).
std::string storedPrivilege(const Card &card, const std::string &state, int index) {
  zeptest::RunOptions options;
  options.env = {"ZEP_LOCAL_STATE=" + state};
  Result r = card.zepctl({"getconfig", "-g", "cfgUserAdmin", "-i", std::to_string(index)}, options);
  const std::string key = "cfgUserAdminPrivilege=";
  const std::size_t at = r.out.find(key);
  // Without the key the whole output is returned, so that a failed comparison shows what zepctl
  // printed.
  if (at == std::string::npos) return "(none: " + r.out + ")";
  // Takes the text between the key and the line end. With "cfgUserAdminPrivilege=0x1ff" at
  // position 0, the key has 22 characters and the newline is at 27, so 27 - 0 - 22 gives the 5
  // characters of the value.
  return r.out.substr(at + key.size(), r.out.find('\n', at) - at - key.size());
}

TEST(ZepdInit, BadInputsCreateNothingAndTheRetryWorks) {
  Card work;  // a scratch folder; the card goes into a folder of its own
  const std::string good = passwordFile(work, "good", "Root9pw\n", 0600);
  const struct {
    const char *name;
    std::vector<std::string> extra;
    int status;
    const char *errPiece;
  } cases[] = {
      {"missing password file", {"--admin-password-file", work.file("none")}, 1, "cannot read the password file"},
      {"group-readable password file",
       {"--admin-password-file", passwordFile(work, "open", "pw\n", 0640)},
       1,
       "may be read by others"},
      {"empty password file",
       {"--admin-password-file", passwordFile(work, "empty", "\n", 0600)},
       1,
       "holds no password"},
      {"a device for the password", {"--admin-password-file", "/dev/null"}, 1, "cannot read the password file"},
      {"bad transport kind", {"--admin-password-file", good, "--transport-kind", "5"}, 2, "takes 3 or 4"},
      {"unknown platform", {"--admin-password-file", good, "--platform", "nosuch"}, 2, "unknown platform"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Every row uses the same folder, so each round depends on the removal at the end of the one
    // before.
    const std::string state = work.file("state");
    std::vector<std::string> args = {"init", "--state", state};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Result r = work.zepd(args);
    // Status 1 stands for a password file that cannot be used, 2 for an option value that is wrong
    // in itself.
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, c.errPiece)) << r.err;
    EXPECT_FALSE(contains(r.out, "created")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(state)) << "init left " << state << " behind";
    // Nothing to give --force for: the retry with a good file just works.
    Result retry = work.zepd({"init", "--state", state, "--admin-password-file", good});
    EXPECT_EQ(retry.status, 0) << retry.err;
    // No --platform was given, so this also fixes korva3 as the platform init chooses by itself.
    EXPECT_EQ(retry.out, "created a korva3 card in " + state + "\n");
    std::filesystem::remove_all(state);
  }
}

TEST(ZepdInit, AFailedForceKeepsTheOldCardAndAGoodOneMakesANewIdentity) {
  Card card("korva4");
  const std::string &state = card.stateDir();
  const std::string good = passwordFile(card, "good", "Root9pw\n", 0600);
  // Certificate and key are kept as text, so the comparisons after each init are by content and
  // not by file name or time.
  const std::string cert = zeptest::readFile(card.file("server.crt"));
  const std::string key = zeptest::readFile(card.file("server.key"));
  ASSERT_FALSE(cert.empty());

  // Only the password file differs from the accepted call further down: its mode 0644 lets others
  // read it. The refusal must therefore come before anything of the old card is replaced.
  Result refused = card.zepd({"init", "--state", state, "--platform", "pelo", "--force", "--admin-password-file",
                              passwordFile(card, "open", "pw\n", 0644)});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(card.zepd({"show", "--state", state}).out, "korva4")) << "the old card is gone";
  EXPECT_EQ(zeptest::readFile(card.file("server.crt")), cert);

  Result forced = card.zepd({"init", "--state", state, "--platform", "pelo", "--force", "--admin-password-file", good});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(zeptest::readFile(card.file("server.crt")), cert) << "--force kept the old certificate";
  EXPECT_NE(zeptest::readFile(card.file("server.key")), key) << "--force kept the old key";
  EXPECT_EQ(storedPrivilege(card, state, 1), "0x1ff");
}

TEST(ZepdInit, TwoTypedPasswordsThatDifferCreateNothing) {
  Card work;
  const std::string state = work.file("state");
  zeptest::Terminal term({zeptest::binPath("zepd"), "init", "--state", state}, work.env());
  ASSERT_TRUE(term.waitFor("password for root: ")) << term.screen();
  // Typed before the echo is off, the password could be shown on the screen by the terminal
  // itself.
  ASSERT_TRUE(term.waitForEchoOff());
  term.type("First9pw\n");
  ASSERT_TRUE(term.waitFor("again: ")) << term.screen();
  term.type("Other9pw\n");
  // The command line was right and only the typed input was not, hence status 1 and not 2.
  EXPECT_EQ(term.wait(), 1) << term.screen();
  EXPECT_TRUE(contains(term.screen(), "the two passwords differ")) << term.screen();
  EXPECT_FALSE(contains(term.screen(), "created")) << term.screen();
  EXPECT_FALSE(std::filesystem::exists(state));
}

TEST(ZepdUser, APasswordChangeKeepsThePrivilegeAndMasksAreNumbers) {
  Card card("korva4");
  const std::string state = card.stateDir();
  const std::string pw = passwordFile(card, "pw", "Some9pw-long\n", 0600);
  auto user = [&](const std::vector<std::string> &extra) {
    std::vector<std::string> args = {"user", "--state", state, "--password-file", pw};
    args.insert(args.end(), extra.begin(), extra.end());
    return card.zepd(args);
  };
  // Sets root's mask explicitly, so that the next call, which gives no --privilege, has a known
  // value to keep.
  ASSERT_EQ(user({"--name", "root", "--privilege", "0x1ff"}).status, 0);
  Result changed = user({"--name", "root"});
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(changed.out, "user root: privilege 0x1ff\n");
  EXPECT_EQ(storedPrivilege(card, state, 1), "0x1ff") << "a password change demoted root";
  Result added = user({"--name", "newbie"});
  EXPECT_EQ(added.out, "user newbie: privilege 0x001\n");
  // The loop over the masks reads entry 2, so the test stops here if the new login is not stored
  // there.
  ASSERT_EQ(storedPrivilege(card, state, 2), "0x001");

  // 0x1ff is the highest mask; 0x200 and 512 are the same number, one above it. A leading zero is
  // refused, so "010" is read neither as 8 nor as 10. Accepted values are stored as three hex
  // digits: 18 becomes 0x012.
  const struct {
    const char *mask;
    const char *stored;  // nullptr: refused with a usage error, the entry kept
  } masks[] = {
      {"abc", nullptr}, {"12abc", nullptr}, {"", nullptr},   {"-1", nullptr},    {"0x200", nullptr},
      {"512", nullptr}, {"010", nullptr},   {" 1", nullptr}, {"1 ", nullptr},    {"0x", nullptr},
      {"+1", nullptr},  {"0x1ff", "0x1ff"}, {"18", "0x012"}, {"0X02a", "0x02a"}, {"0", "0x000"},
  };
  for (const auto &m : masks) {
    SCOPED_TRACE(std::string("--privilege \"") + m.mask + "\"");
    // Puts the entry back to 0x003 before each mask. No accepted row stores that value, so a kept
    // entry and a changed one cannot be confused.
    ASSERT_EQ(user({"--name", "newbie", "--privilege", "0x003"}).status, 0);
    Result r = user({"--name", "newbie", "--privilege", m.mask});
    if (m.stored == nullptr) {
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_TRUE(contains(r.err, "usage: zepd user")) << r.err;
      EXPECT_EQ(storedPrivilege(card, state, 2), "0x003");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(storedPrivilege(card, state, 2), m.stored);
    }
  }
  // A name with a control character would reach terminals and logs.
  for (const char *name : {"bad\x1b[2J", "tab\tname", "csi\xc2\x9b"}) {
    // The last name ends in the bytes c2 9b, the UTF-8 form of the control character U+009B, so
    // looking only for bytes below 0x20 would not be enough.
    Result bad = user({"--name", name});
    EXPECT_EQ(bad.status, 2) << name;
    EXPECT_TRUE(contains(bad.err, "control character")) << bad.err;
  }
  // (An unambiguous abbreviation such as --priv is taken for its option.)
  Result unknown = user({"--name", "newbie", "--privs", "1"});
  // "--privs" parts from "--privilege" at its last letter, so it is no abbreviation of it.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(contains(unknown.err, "--privs")) << unknown.err;
}

}  // namespace
