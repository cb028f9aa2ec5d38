// SPDX-License-Identifier: Apache-2.0
#include "libzep/remote/refusals.h"

#include <cstdio>
#include <string_view>

#include "emulator/file_rules.h"
#include "emulator/fw_privilege.h"

namespace zep::remote {
namespace {

namespace priv = zep::emu::priv;

// The card's names of its privilege bits, as its refusals of commands say them.
struct BitName {
  // bitName compares this as a whole mask, not bit by bit.
  std::uint32_t bits;
  const char* name;
};

constexpr BitName kNames[] = {
    {priv::kLogin, "login"},          {priv::kConfigure, "configure"},         {priv::kUsers, "user administration"},
    {priv::kClearLogs, "clear logs"}, {priv::kServer, "server control"},       {priv::kAlerts, "test alerts"},
    {priv::kDebug, "debug"},          {priv::kFirmware, "firmware and files"},
};

// The group of the login entries: its objects need user administration.
constexpr int kUserAdminGroup = 8;

std::string hex(std::uint32_t bits) {
  // Room for the longest result: "0x", eight digits and the terminator make 11. Small masks are
  // padded, so 1 gives "0x001".
  char text[16];
  std::snprintf(text, sizeof text, "0x%03x", bits);
  return text;
}

std::string bitName(std::uint32_t bits) {
  for (const BitName& row : kNames)
    if (row.bits == bits) return row.name;
  // A mask of several bits equals no row that holds one of them alone; the hex value beside the
  // name in refusal still tells which bits were needed.
  return "combined";
}

// Cut to what a message line holds, control characters made '?'.
std::string shown(std::string_view text) {
  std::string out(text.substr(0, 64));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

std::string refusal(const Login& login, const std::string& what, std::uint32_t need) {
  return "user " + shown(login.user) + " may not " + what + ": it needs the " + bitName(need) + " privilege (" +
         hex(need) + "), the user has " + hex(login.privilege);
}

}  // namespace

std::string commandRefusal(const std::string& reply) {
  constexpr std::string_view kHead = "ERROR: user ";
  // Both marks are required, so another error that happens to start with "ERROR: user " yields an
  // empty string.
  if (reply.compare(0, kHead.size(), kHead) != 0 || reply.find(" privilege (") == std::string::npos) return {};
  // Skips the 7 characters of "ERROR: " but keeps "user ", so the text starts as those built by
  // refusal do.
  std::string text = reply.substr(7);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string objectSetRefusal(const Login& login, int group, int object, int index) {
  // Writing an object of group 8 asks for kUsers, of group 7 or any other for kConfigure.
  const std::uint32_t need = group == kUserAdminGroup ? priv::kUsers : priv::kConfigure;
  return refusal(
      login,
      "write object " + std::to_string(group) + "." + std::to_string(object) + " (index " + std::to_string(index) + ")",
      need);
}

std::string fileRefusal(const Login& login, const std::string& name, bool put) {
  const auto access = put ? zep::emu::files::Access::kPut : zep::emu::files::Access::kFetch;
  // The rule is looked up with the full name; only the message gets the cut one.
  return refusal(login, std::string(put ? "send file \"" : "fetch file \"") + shown(name) + "\"",
                 zep::emu::files::need(name, access));
}

std::string hostParamRefusal(const Login& login) { return refusal(login, "set host parameters", priv::kConfigure); }

}  // namespace zep::remote
