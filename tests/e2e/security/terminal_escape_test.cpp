// SPDX-License-Identifier: Apache-2.0
// A configure-only login writes escape sequences into every text of the card
// it may change (host names by the host-parameter request, an object by
// zepctl config); the administrator's zepctl then prints those texts to a
// terminal. None of the sequences, in C0 or in C1 form, may get through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/remote/remote_fixture.h"
#include "support/process.h"
#include "support/row_trace.h"

namespace {

using zeptest::Card;
using zeptest::RawClient;
using zeptest::Result;
using zeptest::Zepd;
namespace proto = zep::proto;

constexpr const char *kRootPassword = "Escape-root-4secret";
constexpr const char *kOpsPassword = "Escape-ops-6secret";

// What a terminal would act on: C0 controls but the line end, DEL, and C1
// controls in UTF-8 (0xc2 0x80-0x9f; U+009B starts a sequence as ESC [ does).
std::string firstControl(const std::string &text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const bool c1 = c == 0xc2 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xe0) == 0x80;
    if ((c < 0x20 && c != '\n') || c == 0x7f || c1) return "byte " + std::to_string(c) + " at " + std::to_string(at);
  }
  return {};
}

struct Hostile {
  const char *what;
  std::string text;
};

const Hostile kTexts[] = {
    {"CSI clear screen",
     "h\xc2\x9b"
     "2J"},
    {"OSC window title",
     "h\xc2\x9d"
     "0;owned\xc2\x9c"},
    {"OSC clipboard write",
     "h\xc2\x9d"
     "52;c;cm0gLXJmIC8K\xc2\x9c"},
    {"ESC colour", "h\x1b[31m"},
    {"bell", "h\x07"},
};

std::string escaped(const std::string &text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += {'\\', 'x', kDigits[c >> 4], kDigits[c & 15]};
    }
  }
  return out;
}

TEST(TerminalEscapes, ConfigureLoginCannotReachTheAdministratorsTerminal) {
  Card card("korva4");
  zeptest::setUser(card, "root", kRootPassword, "0x1ff");
  zeptest::setUser(card, "ops", kOpsPassword, "0x003");
  Zepd server(card);
  auto zepctl = [&](const std::string &user, const char *password, std::vector<std::string> words) {
    std::vector<std::string> args = {"-r", server.address(), "-u", user, "-p", password};
    args.insert(args.end(), words.begin(), words.end());
    zeptest::RunOptions options;
    options.env = {"ZEP_INSECURE=1"};
    return card.zepctl(args, options);
  };
  RawClient ops(server.port());
  ASSERT_EQ(ops.login("ops", kOpsPassword), 0);
  for (const Hostile &h : kTexts) {
    ZEP_TRACE_ROW(kTexts, h);
    for (int op : {proto::kSetHostname, proto::kSetOsName}) {
      ASSERT_TRUE(ops.send(proto::kHostParam, proto::encode(proto::HostParamRequest{op, 0, 0, 0, h.text})));
      auto frame = ops.receive();
      ASSERT_TRUE(frame) << h.what;
      auto reply = proto::decode<proto::StatusReply>(frame->payload);
      ASSERT_TRUE(reply) << h.what;
      EXPECT_NE(reply->status, 0) << h.what << " taken as host parameter " << op;
    }
    Result set = zepctl("ops", kOpsPassword, {"config", "-g", "cfgSerial", "-o", "cfgSerialConsoleCommand", h.text});
    EXPECT_NE(set.status, 0) << h.what << " taken by config: " << set.out;
    for (const std::vector<std::string> &read :
         {std::vector<std::string>{"getsysinfo"}, std::vector<std::string>{"getconfig", "-g", "cfgSerial"}}) {
      Result shown = zepctl("root", kRootPassword, read);
      ASSERT_EQ(shown.status, 0) << read[0] << ": " << shown.out;
      EXPECT_EQ(firstControl(shown.out), "") << h.what << " reached " << read[0] << ": " << escaped(shown.out);
    }
  }
}

// Asset tags are shown as they were set; a tag fits a whole escape sequence.
TEST(TerminalEscapes, AssetTagsHoldNoEscapeSequence) {
  Card card("pelo-mc");
  zeptest::setUser(card, "root", kRootPassword, "0x1ff");
  zeptest::setUser(card, "zepctluser", kOpsPassword, "0x003");
  Zepd server(card);
  auto zepctl = [&](const std::string &user, const char *password, std::vector<std::string> words) {
    std::vector<std::string> args = {"-r", server.address(), "-u", user, "-p", password};
    args.insert(args.end(), words.begin(), words.end());
    zeptest::RunOptions options;
    options.env = {"ZEP_INSECURE=1"};
    return card.zepctl(args, options);
  };
  const Hostile kTags[] = {
      {"OSC window title", "\x1b]0;owned\x07"},
      {"terminal reset",
       "\x1b"
       "c"},
      {"CSI in C1 form",
       "\xc2\x9b"
       "2J"},
  };
  for (const Hostile &h : kTags) {
    Result set = zepctl("zepctluser", kOpsPassword, {"setassettag", "-m", "chassis", h.text});
    EXPECT_NE(set.status, 0) << h.what << " taken: " << escaped(set.out);
    Result shown = zepctl("root", kRootPassword, {"getassettag"});
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(firstControl(shown.out), "") << h.what << ": " << escaped(shown.out);
  }
  Result plain = zepctl("zepctluser", kOpsPassword, {"setassettag", "-m", "chassis", "CH-0002"});
  EXPECT_EQ(plain.status, 0) << plain.out;
}

}  // namespace
