// SPDX-License-Identifier: Apache-2.0
// Every file the programs write, run as root against what another user can
// plant where the file goes: a FIFO, a character device, a link of nobody's
// in a shared sticky folder (refused: the victim untouched, the planted thing
// still there, nothing blocks) and a link of root's own (followed).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "support/served_card.h"

namespace {

using filestest::runWithin;
using filestest::SharedFolder;
using zeptest::Planted;
using zeptest::Result;

const std::string kConfigWithSecret =
    "[cfgZepTuning]\ncfgZepTuneGenericFtpUser=bob\ncfgZepTuneGenericFtpPasswd=s3cret\n";

// One row of the table that check() walks. All three functions take what they need as arguments,
// since check() makes a new SharedFolder for each planted kind and no path can be fixed in
// advance.
struct Writer {
  const char *name;
  // Where the output goes; `folder` is a shared sticky folder under `at`.
  std::function<std::string(SharedFolder &at)> target;
  std::string victimText;  // what the victim holds before the run
  std::function<Result(const std::string &target, SharedFolder &at)> run;
  // The victim after a run through a link of root's own.
  std::function<bool(const std::string &victim)> followed;
};

// The section header is in none of the victim's starting texts, so finding it in the victim proves
// that the output went through the link.
bool replacedByConfig(const std::string &text) { return text.find("[idZepInfo]") != std::string::npos; }
// rfind with position 0 matches at the very start only, so the old text must be gone, not merely
// followed by a certificate.
bool replacedByCertificate(const std::string &text) { return text.rfind("-----BEGIN CERTIFICATE-----", 0) == 0; }

class Outputs : public ::testing::Test {
 protected:
  zeptest::Card card;
  std::vector<std::string> env(SharedFolder &at) const {
    std::vector<std::string> e = card.env();
    // HOME points into the test's own folder, which keeps what a run looks up or writes under its
    // home away from the real one.
    e.push_back("HOME=" + at.dir.path());
    return e;
  }
  Result zepctl(SharedFolder &at, const std::vector<std::string> &args, const std::string &cwd = "") const {
    return runWithin("zepctl", args, env(at), cwd);
  }

  // The rows capture this for card and env(), so they must not be used after the fixture is gone.
  // Two rows ignore the target they are given and run in the shared folder instead; there the name
  // passed to inShared must be the program's own default, or the run would miss what was planted.
  std::vector<Writer> localWriters() {
    auto inShared = [](const char *name) { return [name](SharedFolder &at) { return at.shared + "/" + name; }; };
    return {
        {"getconfig -f", inShared("out"), SharedFolder::kVictimText,
         [this](const std::string &t, SharedFolder &at) {
           return zepctl(at, {"getconfig", "-f", t});
         },
         replacedByConfig},
        {"sslcertdownload (default name)", inShared("sslcert"), SharedFolder::kVictimText,
         [this](const std::string &, SharedFolder &at) {
           return zepctl(at, {"sslcertdownload", "-t", "1"}, at.shared);
         },
         replacedByCertificate},
        {"sslcertdownload -f", inShared("out.pem"), SharedFolder::kVictimText,
         [this](const std::string &t, SharedFolder &at) {
           return zepctl(at, {"sslcertdownload", "-t", "1", "-f", t});
         },
         replacedByCertificate},
        {"debug log -l -L", inShared("zepctl.log"), SharedFolder::kVictimText,
         [this](const std::string &t, SharedFolder &at) {
           return zepctl(at, {"-l", "7", "-L", t, "getsysinfo"});
         },
         [](const std::string &text) {
           // The log is appended to: the victim's text must still come first, with the opening
           // line somewhere after it.
           return text.rfind(SharedFolder::kVictimText, 0) == 0 &&
                  text.find("zepctl log file opened") != std::string::npos;
         }},
        {"debug log default name", inShared("zepctl.log"), SharedFolder::kVictimText,
         [this](const std::string &, SharedFolder &at) {
           return zepctl(at, {"-l", "7", "getsysinfo"}, at.shared);
         },
         [](const std::string &text) { return text.find("zepctl log file closed") != std::string::npos; }},
        {"zepd image build -o", inShared("image.bin"), SharedFolder::kVictimText,
         [this](const std::string &t, SharedFolder &at) {
           return runWithin("zepd", {"image", "build", "--platform", "4", "--version", "4.10", "-o", t}, env(at));
         },
         [](const std::string &text) { return text != SharedFolder::kVictimText && !text.empty(); }},
        {"config -f -p (the rewrite)", inShared("cfg.ini"), kConfigWithSecret,
         [this](const std::string &t, SharedFolder &at) {
           // This command reads its target before writing it, so the victim has to start as a
           // configuration file. The result is compared whole: only the password line may go.
           return zepctl(at, {"config", "-f", t, "-p"});
         },
         [](const std::string &text) { return text == "[cfgZepTuning]\ncfgZepTuneGenericFtpUser=bob\n"; }},
    };
  }

  // An ASSERT that fails in here returns from check() alone; the caller's loop still goes on to
  // the next writer.
  void check(const Writer &w, const std::vector<Planted> &kinds) {
    for (Planted kind : kinds) {
      SCOPED_TRACE(std::string(w.name) + " onto " + zeptest::plantedName(kind));
      SharedFolder at;
      // Overwrites the text the SharedFolder constructor put there, as the rewrite row needs a
      // victim of its own.
      zeptest::writeFile(at.victim, w.victimText);
      const std::string target = w.target(at);
      ASSERT_TRUE(zeptest::plant(kind, target, at.victim));
      // Taken after planting and compared after the run. A writer that renamed a new file over a
      // link would leave a regular file here, so an unchanged kind means the link was kept as
      // well.
      const std::string before = zeptest::fileKind(target);
      Result r = w.run(target, at);
      EXPECT_NE(r.status, 137) << "the run blocked until it was killed";
      EXPECT_EQ(zeptest::fileKind(target), before) << "what was planted is still there";
      const std::string victim = zeptest::readFile(at.victim);
      // Only root's own link may be followed. Each other kind must end in a failure with the
      // victim unchanged, so a run that reports an error after writing through the link still
      // fails the test.
      if (kind == Planted::ownLink) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(w.followed(victim)) << victim;
      } else {
        EXPECT_NE(r.status, 0) << r.out << r.err;
        EXPECT_EQ(victim, w.victimText);
      }
    }
  }
};

const std::vector<Planted> kAllKinds = {Planted::fifo, Planted::device, Planted::foreignLink, Planted::ownLink};

TEST_F(Outputs, LocalWritersRefuseWhatOthersPlantAndFollowRootsOwnLinks) {
  for (const Writer &w : localWriters()) {
    // The configuration file is read before it is rewritten: a FIFO there is
    // the reader's to refuse, and a device reads as an empty file, with no
    // secret line to remove.
    const bool rewrite = std::string(w.name).rfind("config -f", 0) == 0;
    // The row is picked by the start of its name, so renaming it changes which kinds it meets.
    // "getconfig -f" also contains "config -f", but at index 3, and rfind with position 0 does not
    // match it there.
    check(w, rewrite ? std::vector<Planted>{Planted::foreignLink, Planted::ownLink} : kAllKinds);
  }
}

TEST_F(Outputs, RefusalsReadAsAFileThatCannotBeOpened) {
  // The texts and statuses of the unopenable file, for a planted link too.
  SharedFolder at;
  const std::string target = at.shared + "/out";
  ASSERT_TRUE(zeptest::plant(Planted::foreignLink, target, at.victim));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;
  };
  // Both commands meet the same planted link, one after the other, and the victim is read once
  // after both.
  const std::vector<Case> cases = {
      {{"getconfig", "-f", target}, 11, "ERROR saving INI file!, status = 11\n"},
      {{"-l", "7", "-L", target, "getsysinfo"}, 255, "spadm: cannot open log file \"" + target + "\"\n"},
  };
  for (const Case &c : cases) {
    Result r = zepctl(at, c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
  }
  EXPECT_EQ(zeptest::readFile(at.victim), SharedFolder::kVictimText);
}

TEST(KnownHosts, ThePinFileRefusesWhatOthersPlantAndTheCardIsNotTrusted) {
  zeptest::ServedCard served("korva4", "Pin-pw-1");
  for (Planted kind : kAllKinds) {
    SCOPED_TRACE(zeptest::plantedName(kind));
    // A new home for each kind, so every run meets the card with no pin from the run before,
    // though the card is served once for all.
    SharedFolder at;
    const std::string config = at.dir.file(".config");
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    // Here the pin folder itself is the shared sticky one, so at.shared stays unused. Its parent
    // .config has to be made first.
    ASSERT_TRUE(zeptest::makeSharedFolder(config + "/zep"));
    const std::string pins = config + "/zep/known_hosts";
    ASSERT_TRUE(zeptest::plant(kind, pins, at.victim));
    std::vector<std::string> env = served.card.env();
    env.push_back("HOME=" + at.dir.path());
    Result r = runWithin("zepctl", {"-r", served.address(), "-u", "root", "-p", "Pin-pw-1", "getsysinfo"}, env);
    EXPECT_NE(r.status, 137) << "blocked on the pin file";
    // Both link kinds read as "link"; which of them was planted shows only in the victim and the
    // status below.
    EXPECT_EQ(zeptest::fileKind(pins), kind == Planted::fifo ? "fifo" : kind == Planted::device ? "char" : "link");
    const std::string victim = zeptest::readFile(at.victim);
    if (kind == Planted::ownLink) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      // The pin is appended. The victim's text ends in a newline, so the address starts a line of
      // its own.
      EXPECT_EQ(victim.rfind(SharedFolder::kVictimText + served.address() + " sha256:", 0), 0u) << victim;
    } else {
      EXPECT_EQ(r.status, 255) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find("could not be pinned"), std::string::npos) << r.out << r.err;
      EXPECT_EQ(victim, SharedFolder::kVictimText);
    }
  }
}

TEST(Inputs, PasswordFilesThatAreNotRegularAreRefusedWithoutWaiting) {
  zeptest::Card card("korva4");
  SharedFolder at;
  for (Planted kind : {Planted::fifo, Planted::device}) {
    SCOPED_TRACE(zeptest::plantedName(kind));
    // Both kinds use this one path in one folder, which is why the loop ends by unlinking it: the
    // next plant needs the name free.
    const std::string path = at.shared + "/pw";
    ASSERT_TRUE(zeptest::plant(kind, path, at.victim));
    std::vector<std::string> env = card.env();
    Result user =
        runWithin("zepd", {"user", "--state", card.stateDir(), "--name", "root", "--password-file", path}, env);
    EXPECT_NE(user.status, 137) << "zepd user blocked on the password file";
    EXPECT_NE(user.status, 0);
    EXPECT_NE(user.err.find("cannot read the password file " + path), std::string::npos) << user.err;

    // Added only after the zepd run, which gets its path as an option; zepctl gets it through the
    // environment.
    env.push_back("ZEPCTL_PASSWORD_FILE=" + path);
    Result zepctl = runWithin("zepctl", {"-r", "127.0.0.1:9", "-u", "root", "getsysinfo"}, env);
    EXPECT_NE(zepctl.status, 137) << "zepctl blocked on ZEPCTL_PASSWORD_FILE";
    EXPECT_NE(zepctl.status, 0);
    // A connection that failed would give a nonzero status too, so only this text shows that the
    // password file was what stopped the run.
    EXPECT_NE((zepctl.out + zepctl.err).find("ZEPCTL_PASSWORD_FILE " + path + " is not a regular file"),
              std::string::npos)
        << zepctl.out << zepctl.err;
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

}  // namespace
