// SPDX-License-Identifier: Apache-2.0
// Login entries from the command line: root's at `zepd init`, any other
// with `zepd user`. Passwords come from a private file or are typed with
// echo off; they are stored only as their digest and wiped after use.
#include <openssl/crypto.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/card.h"
#include "emulator/card_state.h"
#include "zepd/command_line.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/passwords.h"
#include "zepd/remote/privileges.h"
#include "zepd/remote/remote_commands.h"
#include "zepd/remote/server_identity.h"
#include "zepd/remote/user_directory.h"

namespace zep::zepd {
namespace {

// Root's mask, and the most a mask may hold: the card's privilege field has
// nine bits (docs/remote.md).
constexpr std::uint32_t kPrivAllBits = 0x1ff;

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

bool initRemoteAccess(const std::string& stateDir, const std::string& transportKind, Secret* rootPassword,
                      std::string& error) {
  if (!transportKind.empty()) {
    std::unique_ptr<CardDb> db = CardDb::open(stateDir);
    if (!db || !db->run([&](emu::Database& d) { emu::setSetting(d, kTransportKindSetting, transportKind); })) {
      error = "cannot record the transport kind in " + stateDir;
      return false;
    }
  }
  if (!createServerIdentity(stateDir, error)) return false;
  return rootPassword == nullptr || storeUser(stateDir, "root", kPrivAllBits, *rootPassword, error);
}

namespace {

constexpr char kUserUsage[] =
    "usage: zepd user --state DIR --name NAME [--privilege MASK] [--password-file FILE]\n"
    "  NAME has at most 19 characters; MASK is 0x hexadecimal or decimal, 0 to 0x1ff; a new\n"
    "  user gets 0x001 (login and read) without it, a changed one keeps its mask;\n"
    "  the password has at least 8 characters\n";

int userUsage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "zepd user: %s\n", problem.c_str());
  std::fputs(kUserUsage, stderr);
  return 2;
}

bool allDigits(std::string_view text, bool hex) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(hex && letter)) return false;
  }
  return true;
}

// "0x1ff" or "511", within what a privilege mask may hold; nothing for a
// sign, blanks, other digits, trailing text or a leading 0 (which would
// read as octal elsewhere).
std::optional<std::uint32_t> privilegeMask(std::string_view text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = hex ? text.substr(2) : text;
  if (!allDigits(digits, hex) || digits.size() > 8) return std::nullopt;
  if (!hex && digits.size() > 1 && digits[0] == '0') return std::nullopt;
  const unsigned long value = std::stoul(std::string(digits), nullptr, hex ? 16 : 10);
  if (value > kPrivAllBits) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

struct UserOptions {
  std::string state, name, file;
  std::optional<std::uint32_t> privilege;
  bool help = false;
};

// The options; the problem, or "" when they are all good.
std::string scanUserOptions(int argc, char** argv, UserOptions& out) {
  std::string error;
  const std::optional<OptionWords> words = scanOptions(
      argc, argv, {{"--state", true}, {"--name", true}, {"--password-file", true}, {"--privilege", true}}, error);
  if (!words) return error;
  if (words->help) {
    out.help = true;
    return "";
  }
  for (const auto& [option, value] : words->options) {
    if (option == "--state") {
      out.state = value;
    } else if (option == "--name") {
      out.name = value;
    } else if (option == "--password-file") {
      out.file = value;
    } else if (option == "--privilege") {
      out.privilege = privilegeMask(value);
      if (!out.privilege) return "--privilege takes 0x hexadecimal or decimal, 0 to 0x1ff, not \"" + value + "\"";
    }
  }
  if (!words->positional.empty()) return "unexpected word " + words->positional.front();
  if (out.state.empty() || out.name.empty()) return "--state and --name are needed";
  if (out.name.size() > 19) return "the name has more than 19 characters";
  // The name is shown on terminals and in logs: no control character, C1
  // controls in their UTF-8 form included, as the card takes none in a value.
  for (std::size_t i = 0; i < out.name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out.name[i]);
    const bool c1 = byte == 0xc2 && i + 1 < out.name.size() && static_cast<unsigned char>(out.name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(out.name[i + 1]) <= 0x9f;
    if (byte < 0x20 || byte == 0x7f || c1) return "the name holds a control character";
  }
  return "";
}

// The mask the entry gets: the one given, else the one it has, else 0x001.
std::optional<std::uint32_t> maskToStore(const UserOptions& options, std::string& error) {
  if (options.privilege) return options.privilege;
  std::unique_ptr<CardDb> db = CardDb::open(options.state);
  if (!db) {
    error = "cannot open the card in " + options.state;
    return std::nullopt;
  }
  const std::optional<UserEntry> existing = cardUsers(*db)->find(options.name);
  return existing ? existing->privilege : kPrivLogin;
}

}  // namespace

int userCommand(int argc, char** argv) {
  UserOptions options;
  if (const std::string problem = scanUserOptions(argc, argv, options); !problem.empty()) return userUsage(problem);
  if (options.help) return answerHelp(kUserUsage);
  if (!emu::Card::exists(options.state)) {
    std::fprintf(stderr, "zepd user: no card in %s\n", options.state.c_str());
    return 1;
  }
  Secret secret;
  std::string error;
  const std::optional<std::uint32_t> privilege = maskToStore(options, error);
  if (!privilege || !obtainPassword(options.name, options.file, secret, error) || !longEnough(secret, error) ||
      !storeUser(options.state, options.name, *privilege, secret, error)) {
    std::fprintf(stderr, "zepd user: %s\n", error.c_str());
    return 1;
  }
  std::printf("user %s: privilege %s\n", options.name.c_str(), hex(*privilege).c_str());
  return 0;
}

}  // namespace zep::zepd
