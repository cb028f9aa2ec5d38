// SPDX-License-Identifier: Apache-2.0
// What an attacker on the network, or a login without the right privilege,
// can get out of a served card: as little as designed, and no secret.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/remote/remote_fixture.h"
#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::RawClient;
using zeptest::Result;
using zeptest::Zepd;
namespace proto = zep::proto;

// Drives a served card through whole zepctl commands and through single protocol frames, and
// checks what comes back and what stays unchanged. The fixture writes two users into a fresh card
// and then starts a server on it, with options a derived fixture can override. Tests that must
// show that nothing changed compare two texts of the card's state, read locally and so without the
// login under test. The remaining tests count password guesses against the lockout, search the
// card's output for the passwords used, and try connections with older TLS or none.
constexpr const char *kRootPassword = "Attack-root-9secret";
constexpr const char *kReaderPassword = "Attack-reader-3secret";
// Set through a config command in the secrets test, so unlike the other two it travels to the card
// as a command argument.
constexpr const char *kNewUserPassword = "Atk-newuser-1secret";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// For programs outside the project, openssl and ps: they run with fastSleep off, while the
// fixture's zepctl runs keep its default.
zeptest::RunOptions plainRun() {
  zeptest::RunOptions options;
  options.fastSleep = false;
  return options;
}

// A card with root (every privilege) and zepctluser (login and read only).
class Attacks : public ::testing::Test {
 protected:
  // The users are in the card's state before a server exists, because GoogleTest calls SetUp only
  // after the constructor.
  Attacks() {
    zeptest::setUser(card_, "root", kRootPassword, "0x1ff");
    zeptest::setUser(card_, "zepctluser", kReaderPassword, "0x001");
  }
  // Started here rather than in the constructor, where the virtual call would reach
  // Attacks::serveOptions() and never a derived fixture's override.
  void SetUp() override { server_ = std::make_unique<Zepd>(card_, serveOptions()); }
  virtual std::vector<std::string> serveOptions() { return {}; }

  Result zepctl(const std::string &user, const std::string &password, const std::vector<std::string> &words,
                const std::string &cwd = "") {
    std::vector<std::string> args = {"-r", server_->address(), "-u", user, "-p", password};
    args.insert(args.end(), words.begin(), words.end());
    zeptest::RunOptions options;
    options.env = {"ZEP_INSECURE=1"};
    options.cwd = cwd;
    return card_.zepctl(args, options);
  }

  // Everything of the card a change could touch, read locally.
  std::string snapshot() {
    // The backup goes to a directory of its own, so taking a snapshot adds no file to the state
    // being compared.
    zeptest::TempDir dir;
    const std::string backup = dir.file("all.cfg");
    Result saved = card_.zepctl({"getconfig", "-f", backup});
    std::string text = zeptest::readFile(backup);
    // (The trace log is left out: it records the refusals themselves.)
    for (const char *log : {"sel", "coredump"})
      text += card_.zepd({"log", "dump", "--state", card_.stateDir(), log}).out;
    // The certificate is part of the text because an upload would replace it; the write test
    // uploads with the same type, 2.
    text += card_.zepctl({"sslcertview", "-t", "2"}).out;
    return text;
  }

  // Declared before server_ and so destroyed after it: the server is gone before the card it
  // serves.
  Card card_{"korva3"};
  std::unique_ptr<Zepd> server_;
};

// ---- Brute force ------------------------------------------------------------

class FastLockout : public Attacks {
  std::vector<std::string> serveOptions() override { return {"--lockout-failures", "3", "--lockout-seconds", "1"}; }
};

// As many guesses as one client can make in three seconds: the lockout lets
// only `failures` of them be checked per lockout period, refuses the rest
// unchecked, and refuses even the right password while it lasts.
TEST_F(FastLockout, BruteForceIsSlowedToTheLockoutRate) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(3);
  int checked = 0, refusedUnchecked = 0, attempts = 0;
  bool rightPasswordRefused = false;
  while (std::chrono::steady_clock::now() < end) {
    RawClient client(server_->port());
    // A new connection for each guess, so a lockout that was counted per connection would never
    // show up here. The counter makes every guess a different password.
    const int status = client.login("root", "guess-" + std::to_string(attempts++));
    if (status == 519) ++checked;  // a wrong password, checked
    if (status == 526) {           // locked: not checked at all
      ++refusedUnchecked;
      // The right password is tried once, at the first sign of the lock, when the lock has only
      // just begun. It uses a connection of its own and is not counted in the figures.
      if (refusedUnchecked == 1) {
        RawClient right(server_->port());
        rightPasswordRefused = right.login("root", kRootPassword) == 526;
      }
    }
    // Any other status ends the test, 0 included: a guess that logged in is a failure too.
    ASSERT_TRUE(status == 519 || status == 526) << status;
  }
  // Measured again, since the last attempt may run past the end. With 9 checks in 3.0 seconds the
  // figure printed is 9 * 60 / 3 = 180 a minute.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ figures  ] attempts=%d checked=%d refused-unchecked=%d checked-per-minute=%.0f\n", attempts, checked,
              refusedUnchecked, checked * 60 / seconds);
  EXPECT_TRUE(rightPasswordRefused);
  // 3 checks per lockout of 1 s (and the one that starts it), over ~3 s.
  EXPECT_LE(checked, 3 * 5);
  // A slow client could stay under the ceiling without any lockout. More refusals than checks
  // shows that the lock met most of the guesses: with 12 checked, at least 13 must have been
  // refused.
  EXPECT_GT(refusedUnchecked, checked) << "the lockout did not slow the guessing";
}

// ---- Before login -------------------------------------------------------------

TEST_F(Attacks, UnauthenticatedClientCanOnlyAskTheTransportKind) {
  {
    // The one request that is answered before login; the answer carries the request's kind with
    // the reply bit added.
    RawClient client(server_->port());
    ASSERT_TRUE(client.send(proto::kTransportKind));
    auto frame = client.receive();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, proto::kTransportKind | proto::kReplyBit);
  }
  const std::string before = snapshot();
  struct Case {
    const char *name;
    std::uint16_t kind;
    proto::Bytes payload;
  };
  // The payloads are built with the protocol's own encoders, so a refusal comes from the missing
  // login and not from a frame that does not decode.
  const Case cases[] = {
      {"command", proto::kCommand, proto::encode(proto::CommandRequest{3, 4096, "clearkorvalog  -R "})},
      {"object read", proto::kObjectGet, proto::encode(proto::ObjectGetRequest{3, 4, 0, 0, 4096})},
      {"object write", proto::kObjectSet, proto::encode(proto::ObjectSetRequest{3, 4, 3, 0, "10.9.9.9"})},
      {"host parameter", proto::kHostParam,
       proto::encode(proto::HostParamRequest{proto::kSetHostname, 3, 0, 0, "owned"})},
      {"file read", proto::kFileGet, proto::encode(proto::FileRequest{3, "server.key", 0})},
      {"file write", proto::kFilePut, proto::encode(proto::FileRequest{3, "server.crt", 5})},
      {"file data", proto::kFileData, proto::encode(proto::FileData{{'x', 'x', 'x', 'x', 'x'}})},
      {"file end", proto::kFileEnd, {}},
  };
  for (const Case &c : cases) {
    // The server must close the connection after its error frame, so each case needs a new one.
    RawClient client(server_->port());
    ASSERT_TRUE(client.send(c.kind, c.payload)) << c.name;
    auto frame = client.receive();
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->kind, proto::kError) << c.name;
    EXPECT_TRUE(client.closedByServer()) << c.name;
  }
  // An error reply alone would not show that the request had no effect.
  EXPECT_EQ(snapshot(), before) << "a request before login changed the card";
}

// ---- A login without the configure privilege ----------------------------------

TEST_F(Attacks, ReadOnlyLoginCannotChangeAnything) {
  zeptest::TempDir work;
  const std::string cfg = work.file("change.cfg");
  zeptest::writeFile(cfg, "[cfgLanNetworking]\ncfgNicGateway=10.1.1.1\n");
  // Run locally and before the snapshot, so whatever it changes on the card is already in the text
  // compared later.
  Result csr = card_.zepctl({"sslcsrgen", "-g"});
  ASSERT_EQ(csr.status, 0) << csr.out;
  // A self-signed certificate, so that the upload below offers a real one and is not refused for
  // its file.
  zeptest::run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", work.file("ca.key"),
                "-out", work.file("ca.crt"), "-subj", "/CN=Attack CA", "-days", "2"},
               plainRun());
  ASSERT_TRUE(std::filesystem::exists(work.file("ca.crt")));
  // Readings work for this login ...
  Result read = zepctl("zepctluser", kReaderPassword, {"getconfig", "-g", "cfgLanNetworking"});
  // Shows that the password and the connection are good; without it, the failures below could come
  // from either.
  ASSERT_EQ(read.status, 0) << read.out;
  const std::string before = snapshot();
  // ... and none of the writes does.
  const std::vector<std::vector<std::string>> writes = {
      {"config", "-g", "cfgLanNetworking", "-o", "cfgNicGateway", "10.1.1.1"},
      {"config", "-f", cfg},
      {"clrzeplog"},
      {"clrsel"},
      {"sslcertupload", "-t", "2", "-f", work.file("ca.crt")},
      {"sslcsrgen", "-g"},
      {"setoid", "-g", "cfgLanNetworking", "-o", "cfgNicGateway", "10.1.1.2"},
      {"serveraction", "powercycle"},
      {"racreset", "soft"},
      {"setzeptime", "-u", "20200101120000"},
      {"coredumpdelete"},
      {"localauthenable", "0"},
  };
  for (const auto &words : writes) {
    Result r = zepctl("zepctluser", kReaderPassword, words, work.path());
    EXPECT_NE(r.status, 0) << words[0] << ": " << r.out;
  }
  // One comparison covers all the commands above, so it tells that something changed but not which
  // command did it.
  EXPECT_EQ(snapshot(), before) << "a read-only login changed the card";
  // The same requests straight in the protocol.
  RawClient client(server_->port());
  // A refusal made by zepctl itself would satisfy the loop above. A frame sent directly shows that
  // the server refuses too.
  ASSERT_EQ(client.login("zepctluser", kReaderPassword), 0);
  ASSERT_TRUE(client.send(proto::kObjectSet, proto::encode(proto::ObjectSetRequest{3, 4, 3, 0, "10.7.7.7"})));
  auto frame = client.receive();
  ASSERT_TRUE(frame);
  auto reply = proto::decode<proto::ObjectSetReply>(frame->payload);
  ASSERT_TRUE(reply);
  // The refusal may arrive in either field; only a reply with another status and a firmware status
  // of 0 counts as a write let through.
  EXPECT_TRUE(reply->status == 527 || reply->fwStatus != 0) << reply->status << " " << reply->fwStatus;
  EXPECT_EQ(snapshot(), before);
}

// ---- Secrets ------------------------------------------------------------------

std::string bytesOfTree(const std::string &dir) {
  // Joins the raw bytes of every regular file below the directory. Other entries are skipped, as
  // opening a FIFO would block. Binary content is no obstacle, since a std::string search goes
  // past zero bytes.
  std::string all;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

// The kernel separates the entries of cmdline and environ with zero bytes. Turned into spaces, two
// arguments in a row can be matched as one text, such as "zepd serve".
std::string procText(pid_t pid, const char *what) {
  std::string text = zeptest::readFile("/proc/" + std::to_string(pid) + "/" + what);
  for (char &c : text)
    if (c == '\0') c = ' ';
  return text;
}

// Tells this card's server from those of tests running in parallel by the state directory on its
// command line. Gives -1 when there is none, which the caller must check before using it as a pid.
pid_t pidOfServer(const std::string &stateDir) {
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = procText(std::stoi(name), "cmdline");
    if (contains(cmdline, "zepd serve") && contains(cmdline, stateDir)) return std::stoi(name);
  }
  return -1;
}

TEST_F(Attacks, NoPasswordInLogsStateOrTheServersProcess) {
  // Logins that work and logins that fail, and a password set through config.
  EXPECT_EQ(zepctl("root", kRootPassword, {"getsysinfo"}).status, 0);
  // The wrong password is searched for as well, since a mistyped one often gives away most of the
  // right one.
  EXPECT_NE(zepctl("root", "Attack-wrong-2guess", {"getsysinfo"}).status, 0);
  Result set =
      zepctl("root", kRootPassword, {"config", "-g", "cfgUserAdmin", "-i", "3", "-o", "cfgUserAdminUserName", "eve"});
  ASSERT_EQ(set.status, 0) << set.out;
  set = zepctl("root", kRootPassword,
               {"config", "-g", "cfgUserAdmin", "-i", "3", "-o", "cfgUserAdminPassword", kNewUserPassword});
  ASSERT_EQ(set.status, 0) << set.out;
  zeptest::TempDir work;
  Result dumped = card_.zepctl({"getconfig", "-f", work.file("all.cfg")});
  ASSERT_EQ(dumped.status, 0);

  const pid_t server = pidOfServer(card_.stateDir());
  ASSERT_GT(server, 0);
  // The lines of this card's server: other tests run in parallel, and a
  // zepctl of theirs may be listed in the moment before it blanks its -p.
  auto serverLines = [&](const std::string &listing) {
    std::string lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
      if (contains(line, card_.stateDir())) lines += line + "\n";
    return lines;
  };
  // Gathered after all the logins and the password change, so each place has had its chance to
  // record them.
  const std::string places[][2] = {
      {"the server's log", server_->log()},
      {"the card's state", bytesOfTree(card_.stateDir())},
      {"the ZEP log", card_.zepd({"log", "dump", "--state", card_.stateDir(), "zeplog"}).out},
      {"a backup", zeptest::readFile(work.file("all.cfg"))},
      {"the server's command line", procText(server, "cmdline")},
      {"the server's environment", procText(server, "environ")},
      {"the process listing", serverLines(zeptest::run({"/bin/ps", "axww", "-o", "args"}, plainRun()).out)},
  };
  for (const auto &[where, text] : places) {
    SCOPED_TRACE(where);
    // An empty text holds no secret and would pass unnoticed, so each place must have given
    // something to search.
    EXPECT_FALSE(text.empty());
    for (const char *secret : {kRootPassword, kReaderPassword, kNewUserPassword, "Attack-wrong-2guess"})
      EXPECT_FALSE(contains(text, secret)) << secret;
  }
}

// ---- Transport ----------------------------------------------------------------

TEST_F(Attacks, OlderTlsAndPlainTextClientsAreRefused) {
  const std::string address = "127.0.0.1:" + std::to_string(server_->port());
  auto handshake = [&](const std::vector<std::string> &version) {
    // Security level 0 lets the openssl client offer TLS 1.0 and 1.1 at all; at a higher level it
    // could fail by itself and the server would not be tested.
    std::vector<std::string> argv = {"/usr/bin/openssl", "s_client",          "-connect", address,
                                     "-cipher",          "DEFAULT@SECLEVEL=0"};
    argv.insert(argv.end(), version.begin(), version.end());
    zeptest::RunOptions options = plainRun();
    options.input = "";
    Result r = zeptest::run(argv, options);
    // s_client prints "Cipher is (NONE)" when nothing was negotiated, so finding "Cipher is " is
    // not enough.
    return contains(r.out, "Cipher is ") && !contains(r.out, "Cipher is (NONE)");
  };
  // The two accepted versions also prove that the helper can recognise a handshake that works.
  EXPECT_TRUE(handshake({"-tls1_2"})) << "TLS 1.2 should be taken";
  EXPECT_TRUE(handshake({"-tls1_3"}));
  EXPECT_FALSE(handshake({"-tls1_1"})) << "TLS 1.1 was accepted";
  EXPECT_FALSE(handshake({"-tls1"})) << "TLS 1.0 was accepted";

  // A client that speaks the frames without TLS gets nothing back.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(server_->port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  // A well-formed login with the right password: the lack of TLS is the only thing left to refuse.
  const proto::Bytes login = proto::frameOf(proto::kLogin, proto::LoginRequest{3, "root", kRootPassword});
  ASSERT_EQ(write(fd, login.data(), login.size()), static_cast<ssize_t>(login.size()));
  pollfd p{fd, POLLIN, 0};
  std::string got;
  // Reads until the server closes the connection, an error occurs, or 5 seconds pass without data;
  // the limit applies to each wait and not to the whole loop.
  while (poll(&p, 1, 5000) == 1) {
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // Some bytes may come back, such as a TLS alert; what must not appear is the mark of a protocol
  // frame.
  EXPECT_FALSE(contains(got, "ZEPF")) << "a plain-text client got a frame back";
  // The server goes on serving.
  EXPECT_EQ(zepctl("root", kRootPassword, {"getsysinfo"}).status, 0);
}

}  // namespace
