// Login entries from the command line: root's at `zepd init`, any other
// with `zepd user`. Passwords come from a private file or are typed with
// echo off; they are stored only as their digest and wiped after use.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/safe_file.h"
#include "emulator/card.h"
#include "emulator/card_state.h"
#include "zepd/command_line.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/privileges.h"
#include "zepd/remote/remote_commands.h"
#include "zepd/remote/server_identity.h"
#include "zepd/remote/user_directory.h"

namespace zep::zepd {
namespace {

// A password held for as long as it is needed, wiped when it goes.
class Secret {
 public:
  Secret() = default;
  ~Secret() { OPENSSL_cleanse(text_.data(), text_.size()); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// The first line of a regular file that only its owner may read.
bool readPasswordFile(const std::string& path, Secret& secret, std::string& error) {
  // A FIFO or device is refused without blocking; a link another user
  // planted in a shared sticky directory is not followed.
  int fd = zep::common::openForReading(path);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    error = "cannot read the password file " + path;
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    close(fd);
    error = "the password file " + path + " may be read by others (chmod 600 it)";
    return false;
  }
  char buffer[512];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  std::string& text = secret.text();
  if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  OPENSSL_cleanse(buffer, sizeof buffer);
  if (auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
  if (text.empty()) {
    error = "the password file " + path + " holds no password";
    return false;
  }
  return true;
}

// Asks twice on the terminal, echo off.
bool promptPassword(const std::string& user, Secret& secret, std::string& error) {
  if (!isatty(STDIN_FILENO)) {
    error = "no password given (no terminal to ask on)";
    return false;
  }
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  auto ask = [](const std::string& prompt, std::string& out) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    char line[512];
    bool ok = std::fgets(line, sizeof line, stdin) != nullptr;
    if (ok) {
      out = line;
      if (auto end = out.find_first_of("\r\n"); end != std::string::npos) out.resize(end);
    }
    OPENSSL_cleanse(line, sizeof line);
    std::fputs("\n", stderr);
    return ok;
  };
  Secret again;
  bool ok = ask("password for " + user + ": ", secret.text()) && ask("again: ", again.text());
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!ok || secret.text().empty()) {
    error = "no password given";
    return false;
  }
  if (secret.text() != again.text()) {
    error = "the two passwords differ";
    return false;
  }
  return true;
}

bool obtainPassword(const std::string& user, const std::string& file, Secret& secret, std::string& error) {
  return file.empty() ? promptPassword(user, secret, error) : readPasswordFile(file, secret, error);
}

// A remote login's password is at least this long; a shorter one is refused
// before anything is stored.
constexpr std::size_t kShortestPassword = 8;

bool longEnough(Secret& secret, std::string& error) {
  if (secret.text().size() >= kShortestPassword) return true;
  error = "the password has fewer than " + std::to_string(kShortestPassword) + " characters";
  return false;
}

bool storeUser(const std::string& stateDir, const std::string& name, std::uint32_t privilege, Secret& secret,
               std::string& error) {
  std::unique_ptr<CardDb> db = CardDb::open(stateDir);
  if (!db) {
    error = "cannot open the card in " + stateDir;
    return false;
  }
  UserEntry entry{0, name, passwordDigest(secret.text()), privilege};
  bool ok = cardUsers(*db)->store(entry);
  OPENSSL_cleanse(entry.digest.data(), entry.digest.size());
  if (!ok) error = "cannot store the entry of " + name + " (all 16 entries in use?)";
  return ok;
}

}  // namespace

constexpr std::string_view kTransportKindSetting = "remote.transport_kind";

int offeredTransportKind(const std::string& stateDir, int platformKind) {
  std::unique_ptr<CardDb> db = CardDb::open(stateDir);
  std::string kind;
  if (db) db->run([&](emu::Database& d) { kind = emu::setting(d, kTransportKindSetting); });
  return kind == "3" ? 3 : kind == "4" ? 4 : platformKind;
}

int initRemoteAccess(const std::string& stateDir, const std::string& adminPasswordFile,
                     const std::string& transportKind) {
  std::string error;
  if (!transportKind.empty()) {
    std::unique_ptr<CardDb> db = CardDb::open(stateDir);
    if (transportKind != "3" && transportKind != "4") {
      std::fprintf(stderr, "zepd init: --transport-kind takes 3 or 4\n");
      return 2;
    }
    if (!db || !db->run([&](emu::Database& d) { emu::setSetting(d, kTransportKindSetting, transportKind); })) {
      std::fprintf(stderr, "zepd init: cannot record the transport kind in %s\n", stateDir.c_str());
      return 1;
    }
  }
  if (!ensureServerIdentity(stateDir, error)) {
    std::fprintf(stderr, "zepd init: %s\n", error.c_str());
    return 1;
  }
  if (adminPasswordFile.empty() && !isatty(STDIN_FILENO)) {
    std::fprintf(stderr,
                 "zepd init: note: root has no password yet, so no remote login is possible;\n"
                 "  set one with: zepd user --state %s --name root --privilege 0x1ff\n",
                 stateDir.c_str());
    return 0;
  }
  Secret secret;
  if (!obtainPassword("root", adminPasswordFile, secret, error) ||
      !storeUser(stateDir, "root", 0x1ff, secret, error)) {
    std::fprintf(stderr, "zepd init: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

constexpr char kUserUsage[] =
    "usage: zepd user --state DIR --name NAME [--privilege MASK] [--password-file FILE]\n"
    "  NAME has at most 19 characters; MASK defaults to 0x001 (login and read);\n"
    "  the password has at least 8 characters\n";

int userCommand(int argc, char** argv) {
  std::string state, name, file;
  std::uint32_t privilege = kPrivLogin;
  std::string error;
  const std::optional<OptionWords> words = scanOptions(
      argc, argv, {{"--state", true}, {"--name", true}, {"--password-file", true}, {"--privilege", true}}, error);
  if (!words) {
    std::fprintf(stderr, "zepd user: %s\n%s", error.c_str(), kUserUsage);
    return 2;
  }
  if (words->help) return answerHelp(kUserUsage);
  for (const auto& [option, value] : words->options) {
    if (option == "--state") {
      state = value;
    } else if (option == "--name") {
      name = value;
    } else if (option == "--password-file") {
      file = value;
    } else if (option == "--privilege") {
      const std::optional<long> mask = parseNumberIn(value, 0, 0xffffffffL);
      if (!mask) {
        std::fprintf(stderr, "zepd user: --privilege takes a mask from 0 to 0xffffffff\n");
        return 2;
      }
      privilege = static_cast<std::uint32_t>(*mask);
    }
  }
  if (!words->positional.empty() || state.empty() || name.empty() || name.size() > 19) {
    std::fputs(kUserUsage, stderr);
    return 2;
  }
  if (!emu::Card::exists(state)) {
    std::fprintf(stderr, "zepd user: no card in %s\n", state.c_str());
    return 1;
  }
  Secret secret;
  if (!obtainPassword(name, file, secret, error) || !longEnough(secret, error) ||
      !storeUser(state, name, privilege, secret, error)) {
    std::fprintf(stderr, "zepd user: %s\n", error.c_str());
    return 1;
  }
  std::printf("user %s: privilege %s\n", name.c_str(), hex(privilege).c_str());
  return 0;
}

}  // namespace zep::zepd
