// SPDX-License-Identifier: Apache-2.0
// zepctl against a card served by zepd over TLS on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "emulator/sql.h"
#include "remote_fixture.h"
#include "support/terminal.h"
#include "zep/libzep.h"

namespace {

using zeptest::Card;
using zeptest::Result;
using zeptest::Zepd;
namespace proto = zep::proto;

// The two passwords differ so that a search of the log can look for each of them separately.
constexpr const char* kRootPassword = "Rt7-root-secret";
constexpr const char* kUserPassword = "Op4-user-secret";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A card with root (all privileges), zepctluser (all) and operator (login
// and read only), served for the test.
class Remote : public ::testing::Test {
 protected:
  // The logins are written to the card before SetUp starts zepd. 0x1ff sets the nine lowest
  // privilege bits, 0x001 to 0x100, while 0x001 leaves operator with the login bit alone.
  explicit Remote(const std::string& platform = "korva3") : card_(platform) {
    zeptest::setUser(card_, "root", kRootPassword, "0x1ff");
    zeptest::setUser(card_, "zepctluser", kUserPassword, "0x1ff");
    zeptest::setUser(card_, "operator", kUserPassword, "0x001");
  }
  // The server is started here and not in the constructor, because a virtual call made during
  // construction would not reach a derived class's serveOptions.
  void SetUp() override { server_ = std::make_unique<Zepd>(card_, serveOptions()); }
  virtual std::vector<std::string> serveOptions() { return {}; }

  // Runs the tool against the running server. The login options come first and the words of the
  // command after them; env adds variables for this one run.
  Result zepctl(const std::string& user, const std::string& password, std::vector<std::string> words,
                std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"-r", server_->address(), "-u", user, "-p", password};
    args.insert(args.end(), words.begin(), words.end());
    zeptest::RunOptions options;
    options.env = std::move(env);
    return card_.zepctl(args, options);
  }

  Card card_;
  std::unique_ptr<Zepd> server_;
};

// Both built-in names must give exactly the output of a local run, so nothing about the remote
// path may leak into it.
TEST_F(Remote, KindThreeTakesOnlyTheTwoBuiltInNames) {
  Result local = card_.zepctl({"getsysinfo"});
  ASSERT_EQ(local.status, 0) << local.out;
  for (const char* user : {"root", "zepctluser"}) {
    // The comparison goes through std::string because comparing two char pointers would compare
    // addresses, not text.
    Result r = zepctl(user, user == std::string("root") ? kRootPassword : kUserPassword, {"getsysinfo"});
    EXPECT_EQ(r.status, 0) << user << ": " << r.out << r.err;
    // The same card answers, remote or local.
    EXPECT_EQ(r.out, local.out) << user;
  }
  // operator exists on the card and the password is right, so it is the name alone that fails
  // here.
  Result other = zepctl("operator", kUserPassword, {"getsysinfo"});
  EXPECT_EQ(other.status, 255);
  EXPECT_EQ(other.out, "ERROR: User authentication failed\n");
}

// The user reads the same words for a wrong password and for an unknown name, so the answer does
// not give away which names exist. The server's log is more exact and says that the password was
// wrong.
TEST_F(Remote, WrongPasswordIsALoginFailureNamedAsSuch) {
  Result r = zepctl("root", "not-the-password", {"getsysinfo"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "login refused for user root: wrong user name or password\n");
  Result unknown = zepctl("nobody", "x", {"getsysinfo"});
  EXPECT_EQ(unknown.out, "login refused for user nobody: wrong user name or password\n");
  // Neither side shows the password anywhere.
  EXPECT_FALSE(contains(server_->log(), "not-the-password"));
  EXPECT_TRUE(contains(server_->log(), "login root refused: wrong password")) << server_->log();
}

// The first five attempts must all still be answered as wrong passwords; the lock shows from the
// sixth on, which is why that one uses the right password.
TEST_F(Remote, FifthFailureLocksTheAddressEvenForTheRightPassword) {
  for (int i = 1; i <= 5; ++i) {
    Result r = zepctl("root", "wrong" + std::to_string(i), {"getsysinfo"});
    EXPECT_TRUE(contains(r.out, "wrong user name or password")) << i << ": " << r.out;
  }
  Result locked = zepctl("root", kRootPassword, {"getsysinfo"});
  EXPECT_EQ(locked.status, 255);
  EXPECT_TRUE(contains(locked.out, "logins from 127.0.0.1 are locked for")) << locked.out;
  // The card's own log has every attempt.
  Result log = card_.zepctl({"getzeplog", "-c", "20"});
  // The log is read through the local card, since a remote login from this address would be
  // refused by now.
  EXPECT_TRUE(contains(log.out, "remote login of root from 127.0.0.1 refused: wrong password")) << log.out;
  EXPECT_TRUE(contains(log.out, "refused: address locked")) << log.out;
}

// Every line zepd puts in the card's log is in before the reply that
// follows it, even while another writer holds the card's database: a script
// that has its answer finds the line.
TEST_F(Remote, LogLinesAreInBeforeTheReplyThatFollows) {
  const std::string database = card_.file("card.db");
  // A connection of its own for counting, kept apart from the one that holds the lock further
  // down.
  zep::emu::Database reader(database);
  auto lines = [&](const std::string& text) {
    // The whole text is compared, not a part of it: the line of a successful login is the
    // beginning of the line of a refused one, and a substring search would count both. A query
    // without a result becomes -1.
    return reader.queryInt("SELECT COUNT(*) FROM zep_log WHERE text = ?", text).value_or(-1);
  };
  const struct {
    const char* password;
    std::string line;
  } cases[] = {
      {"wrong", "remote login of root from 127.0.0.1 refused: wrong password"},
      {kRootPassword, "remote login of root from 127.0.0.1"},
  };
  ASSERT_EQ(zepctl("root", kRootPassword, {"getsysinfo"}).status, 0);  // zepd's first connection sets up
  for (const auto& c : cases) {
    // The login above has already written the success line once, so only the growth counts.
    const std::int64_t before = lines(c.line);
    zep::emu::Database writer(database);
    // IMMEDIATE takes the write lock at once instead of at the first write, so zepd finds the
    // database held from the start of the run. Reading remains possible meanwhile.
    writer.exec("BEGIN IMMEDIATE");
    // Gives the lock back after half a second, while zepctl is waiting for its answer. Without
    // this thread nothing would end the transaction, since the test itself is blocked in the run
    // below.
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      writer.exec("COMMIT");
    });
    zepctl("root", c.password, {"getsysinfo"});
    // Counted before the join on purpose: a zepd that replied without waiting for the lock would
    // be caught here with its line still missing, while a count after the join could find a line
    // that came late. The join must still precede the end of the loop body, because the thread
    // uses writer.
    const std::int64_t after = lines(c.line);
    release.join();
    EXPECT_EQ(after, before + 1) << c.line;
  }
}

// Limits small enough to run into and wait out within a test: two failures lock an address, for
// one second.
class ShortLockout : public Remote {
  std::vector<std::string> serveOptions() override { return {"--lockout-failures", "2", "--lockout-seconds", "1"}; }
};

TEST_F(ShortLockout, LockoutIsConfigurableAndEnds) {
  zepctl("root", "wrong", {"getsysinfo"});
  zepctl("root", "wrong", {"getsysinfo"});
  // The third attempt has the right password, so "locked" can only come from the two failures
  // before it.
  EXPECT_TRUE(contains(zepctl("root", kRootPassword, {"getsysinfo"}).out, "locked"));
  // Well past the one second of the lockout, so that a slow or coarse clock does not fail the
  // test.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(zepctl("root", kRootPassword, {"getsysinfo"}).status, 0);
}

// The same logins and server on a kind 4 card, where zepctl does not restrict the user name.
class KindFour : public Remote {
 protected:
  KindFour() : Remote("korva4") {}
};

TEST_F(KindFour, OtherNamesAreAccepted) {
  Result r = zepctl("operator", kUserPassword, {"getsysinfo"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(r.out.empty());
  // The login is the card's: a wrong password still fails.
  EXPECT_EQ(zepctl("operator", "wrong", {"getsysinfo"}).status, 255);
}

TEST_F(KindFour, BackToBackInvocationsFitASessionLimitOfOne) {
  {
    zeptest::RawClient admin(server_->port());
    ASSERT_EQ(admin.login("root", kRootPassword), 0);
    // The same object write that SessionsAreListedAndLimited uses to allow one session per user.
    // It is sent as root, because operator lacks the privilege for it.
    ASSERT_TRUE(admin.send(proto::kObjectSet, proto::encode(proto::ObjectSetRequest{3, 13, 4, 0, "1"})));
    ASSERT_TRUE(admin.receive());
    ASSERT_TRUE(admin.send(proto::kBye));
    ASSERT_TRUE(admin.closedByServer());
  }
  // Each invocation ends its session before it exits (its one connection
  // goes on from the kind question through the reopen with kind 4), so the
  // next starts at once.
  for (int i = 0; i < 5; ++i) {
    Result r = zepctl("operator", kUserPassword, {"getsysinfo"});
    EXPECT_EQ(r.status, 0) << i << ": " << r.out;
  }
}

// With -i the tool asks for the name and the password on the terminal instead of taking them from
// the command line.
TEST_F(Remote, InteractiveCredentialsOnATerminal) {
  std::vector<std::string> env = card_.env();
  env.push_back(std::string("LD_PRELOAD=") + ZEP_TEST_SHIM);
  zeptest::Terminal term({zeptest::binPath("zepctl"), "-r", server_->address(), "-i", "getniccfg"}, env);
  ASSERT_TRUE(term.waitFor("username: ")) << term.screen();
  term.type("root\n");
  ASSERT_TRUE(term.waitFor("password: ")) << term.screen();
  // Typing before the echo is off would let the terminal itself print the password, and the screen
  // check below would fail through no fault of the tool.
  ASSERT_TRUE(term.waitForEchoOff()) << term.screen();
  term.type(std::string(kRootPassword) + "\n");
  EXPECT_EQ(term.wait(), 0) << term.screen();
  EXPECT_FALSE(contains(term.screen(), kRootPassword)) << term.screen();
  EXPECT_TRUE(contains(server_->log(), "login root ok")) << server_->log();
}

TEST_F(Remote, PrivilegeDecidesWhatALoginMayChange) {
  // operator may read over kind 4 only; on this kind 3 card use zepctluser
  // with a reduced entry.
  zeptest::setUser(card_, "zepctluser", kUserPassword, "0x001");
  Result denied = zepctl("zepctluser", kUserPassword, {"clrsel"});
  EXPECT_EQ(denied.status, 13) << denied.out;
  EXPECT_TRUE(contains(denied.out, "may not run \"clrsel\": it needs the clear logs privilege (0x008)")) << denied.out;
  EXPECT_EQ(zepctl("zepctluser", kUserPassword, {"getsysinfo"}).status, 0);
  // The same command as root succeeds, which shows that the privilege made the difference and not
  // the command or the card.
  EXPECT_EQ(zepctl("root", kRootPassword, {"clrsel"}).status, 0);
  Result log = card_.zepctl({"getzeplog", "-c", "40"});
  EXPECT_TRUE(contains(log.out, "remote user zepctluser from 127.0.0.1 denied: run clrsel")) << log.out;
}

TEST_F(Remote, SessionsAreListedAndLimited) {
  // A session held open by a client of our own shows in getssninfo.
  zeptest::RawClient held(server_->port());
  // The raw client can log in as operator on this kind 3 card because the limit to two names is
  // the tool's, not the server's. The connection stays open to the end of the test, since the last
  // login is refused only while this session exists.
  ASSERT_EQ(held.login("operator", kUserPassword), 0);
  Result r = zepctl("root", kRootPassword, {"getssninfo"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "operator")) << r.out;
  EXPECT_TRUE(contains(r.out, "root")) << r.out;
  EXPECT_TRUE(contains(r.out, "127.0.0.1")) << r.out;
  EXPECT_TRUE(contains(r.out, " 2 VALID")) << r.out;

  // One session per user: a second login of operator is refused.
  ASSERT_TRUE(held.send(proto::kObjectSet, proto::encode(proto::ObjectSetRequest{3, 13, 4, 0, "1"})));
  auto set = held.receive();
  ASSERT_TRUE(set);
  auto answer = proto::decode<proto::ObjectSetReply>(set->payload);
  ASSERT_TRUE(answer);
  // operator may not change the configuration.
  EXPECT_EQ(answer->fwStatus, 13);
  zeptest::RawClient admin(server_->port());
  ASSERT_EQ(admin.login("root", kRootPassword), 0);
  ASSERT_TRUE(admin.send(proto::kObjectSet, proto::encode(proto::ObjectSetRequest{3, 13, 4, 0, "1"})));
  auto done = admin.receive();
  ASSERT_TRUE(done);
  EXPECT_EQ(proto::decode<proto::ObjectSetReply>(done->payload)->fwStatus, 0);
  zeptest::RawClient second(server_->port());
  // operator still has the session in held, so this login would be the second and goes over the
  // limit that root has just set to 1.
  EXPECT_EQ(second.login("operator", kUserPassword), ZEP_ST_DENIED);
  EXPECT_TRUE(contains(server_->log(), "cfgSsnMgtMaxSessionsPerUser")) << server_->log();
}

// Each client holds its session until all the others have logged in or failed to, so that the 64
// sessions really exist at the same time and are not served one after another.
TEST_F(Remote, SixtyFourClientsAtOnce) {
  zeptest::RawClient admin(server_->port());
  ASSERT_EQ(admin.login("root", kRootPassword), 0);
  // Both session limits go up to 100, because the 64 clients and admin all log in as root and need
  // 65 sessions at once.
  for (int object : {3, 4}) {
    ASSERT_TRUE(admin.send(proto::kObjectSet, proto::encode(proto::ObjectSetRequest{3, 13, object, 0, "100"})));
    auto set = admin.receive();
    ASSERT_TRUE(set);
    auto reply = proto::decode<proto::ObjectSetReply>(set->payload);
    ASSERT_TRUE(reply && reply->status == 0 && reply->fwStatus == 0) << "session limit " << object;
  }
  constexpr int kClients = 64;
  std::atomic<int> settled{0}, answered{0};
  std::vector<std::thread> clients;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      zeptest::RawClient client(server_->port());
      const bool in = client.login("root", kRootPassword) == 0;
      // Counted for a failed login too; otherwise the clients that did get in would wait for it
      // until the deadline.
      ++settled;
      if (!in) return;
      // Everyone holds a session (or has failed to) before anyone asks.
      while (settled < kClients && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!client.send(proto::kCommand, proto::encode(proto::CommandRequest{3, 4096, "getsysinfo"}))) return;
      auto frame = client.receive(30000);
      if (!frame) return;
      auto reply = proto::decode<proto::CommandReply>(frame->payload);
      // Only a complete answer counts: the request went through, the command reported 0 and there
      // is text in the reply.
      if (reply && reply->status == 0 && reply->fwCode == 0 && !reply->reply.empty()) ++answered;
    });
  }
  // The threads use locals of this function by reference, so they have to end before the result is
  // read and the function returns.
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered.load(), kClients);
}

// Sends streams that break the protocol at different points, each on a connection of its own
// because the server closes it afterwards. Every row must get an error frame first and then the
// close.
TEST_F(Remote, ZepdSurvivesAnyByteStream) {
  struct Case {
    const char* name;
    proto::Bytes bytes;
    bool expectErrorFrame;
  };
  proto::Bytes oversized = proto::encodeFrame(proto::kCommand, {});
  oversized[10] = 0x7f;  // length far over the maximum
  proto::Bytes otherVersion = proto::encodeFrame(proto::kTransportKind, {});
  otherVersion[4] = 9;
  proto::Bytes truncated = proto::frameOf(proto::kLogin, proto::LoginRequest{3, "root", kRootPassword});
  // The header still announces the full length, so with the last 3 bytes missing the server is
  // left waiting for the rest of the login.
  truncated.resize(truncated.size() - 3);
  const Case cases[] = {
      {"garbage after TLS", {'G', 'E', 'T', ' ', '/', '\r', '\n'}, true},
      {"oversized frame", oversized, true},
      {"other version", otherVersion, true},
      {"request before login", proto::frameOf(proto::kCommand, proto::CommandRequest{3, 4096, "getsysinfo"}), true},
      {"malformed login", proto::encodeFrame(proto::kLogin, proto::Bytes{1, 2, 3}), true},
      {"unknown kind", proto::encodeFrame(0x55, {}), true},
  };
  for (const Case& c : cases) {
    zeptest::RawClient client(server_->port());
    ASSERT_TRUE(client.sendBytes(c.bytes)) << c.name;
    auto frame = client.receive();
    if (c.expectErrorFrame) {
      ASSERT_TRUE(frame) << c.name;
      EXPECT_EQ(frame->kind, proto::kError) << c.name;
    }
    EXPECT_TRUE(client.closedByServer()) << c.name;
  }
  {
    // A frame that never ends is cut off when the client gives up.
    zeptest::RawClient client(server_->port());
    // Nothing is read here: the client goes out of scope right after sending, and its destructor
    // closes the connection in the middle of the frame.
    ASSERT_TRUE(client.sendBytes(truncated));
  }
  {
    // Not TLS at all.
    zeptest::RawClient plain(server_->port(), false);
    // The result is not checked, since what matters is only that the server ends the connection.
    plain.sendBytes({'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_TRUE(plain.closedByServer());
  }
  // An ordinary login after all of this shows that zepd still serves.
  Result r = zepctl("root", kRootPassword, {"getsysinfo"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(server_->log(), "bad frame")) << server_->log();
  EXPECT_TRUE(contains(server_->log(), "TLS handshake failed")) << server_->log();
}

TEST_F(Remote, FilesTravelInChunks) {
  zeptest::RawClient client(server_->port());
  ASSERT_EQ(client.login("root", kRootPassword), 0);
  proto::Bytes data(200 * 1024);
  // Values wrap at 256, so byte 36 is 252 and byte 37, from 259, is 3. The pattern makes lost or
  // shifted bytes show in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const auto size = static_cast<std::uint32_t>(data.size());
  // An upload is announced with its name and size, followed by the data frames and an end frame.
  // The server's one reply comes after the end, so nothing is read in between.
  ASSERT_TRUE(client.send(proto::kFilePut, proto::encode(proto::FileRequest{3, "blob.bin", size})));
  // The last piece is cut to what is left, so the pieces add up to exactly the announced size.
  for (std::size_t at = 0; at < data.size(); at += proto::kFileChunk) {
    proto::Bytes piece(data.begin() + static_cast<long>(at),
                       data.begin() + static_cast<long>(std::min(data.size(), at + proto::kFileChunk)));
    ASSERT_TRUE(client.send(proto::kFileData, proto::encode(proto::FileData{piece})));
  }
  ASSERT_TRUE(client.send(proto::kFileEnd, proto::encode(proto::StatusReply{0})));
  auto stored = client.receive();
  ASSERT_TRUE(stored);
  EXPECT_EQ(proto::decode<proto::StatusReply>(stored->payload)->status, 0);

  ASSERT_TRUE(client.send(proto::kFileGet, proto::encode(proto::FileRequest{3, "blob.bin", 0})));
  proto::Bytes back;
  int frames = 0;
  for (;;) {
    auto frame = client.receive();
    ASSERT_TRUE(frame);
    // The end frame carries the status of the whole transfer and no data, so it is the only way
    // out of the loop without a failure.
    if (frame->kind == proto::kFileEnd) {
      EXPECT_EQ(proto::decode<proto::StatusReply>(frame->payload)->status, 0);
      break;
    }
    auto chunk = proto::decode<proto::FileData>(frame->payload);
    ASSERT_TRUE(chunk);
    back.insert(back.end(), chunk->data.begin(), chunk->data.end());
    ++frames;
  }
  EXPECT_EQ(back, data);
  // 204800 bytes in four frames. The number depends on the chunk size and the size of the data, so
  // a change to either may change it.
  EXPECT_EQ(frames, 4);

  zeptest::RawClient reader(server_->port());
  ASSERT_EQ(reader.login("operator", kUserPassword), 0);
  // The whole upload is sent before the answer is read, so the server has to take in the data of a
  // request it refuses and still reply with a denied status.
  ASSERT_TRUE(reader.send(proto::kFilePut, proto::encode(proto::FileRequest{3, "x", 1})));
  ASSERT_TRUE(reader.send(proto::kFileData, proto::encode(proto::FileData{{1}})));
  ASSERT_TRUE(reader.send(proto::kFileEnd, proto::encode(proto::StatusReply{0})));
  auto refused = reader.receive();
  ASSERT_TRUE(refused);
  EXPECT_EQ(proto::decode<proto::StatusReply>(refused->payload)->status, ZEP_ST_DENIED);
}

TEST_F(Remote, SigtermStopsCleanlyAndTheLogHoldsNoSecret) {
  // This run and the login below send both passwords to the server, which gives the search of the
  // log for them something to find.
  EXPECT_EQ(zepctl("root", kRootPassword, {"getsysinfo"}).status, 0);
  zeptest::RawClient idle(server_->port());
  ASSERT_EQ(idle.login("operator", kUserPassword), 0);
  EXPECT_EQ(server_->stop(), 0);
  EXPECT_TRUE(idle.closedByServer());
  // Read after the stop, so that the closing line is in it.
  const std::string log = server_->log();
  EXPECT_TRUE(contains(log, "stopped")) << log;
  EXPECT_TRUE(contains(log, "request command getsysinfo")) << log;
  EXPECT_FALSE(contains(log, kRootPassword)) << log;
  EXPECT_FALSE(contains(log, kUserPassword)) << log;
}

// ---- The card's identity ---------------------------------------------------

TEST_F(Remote, CertificateIsPinnedOnFirstUseAndAChangeIsRefused) {
  Result first = zepctl("root", kRootPassword, {"getsysinfo"});
  ASSERT_EQ(first.status, 0) << first.out;
  // The notice goes to the error stream, so scripts that read the output do not see it. The second
  // run finds the pin and says nothing.
  EXPECT_TRUE(contains(first.err, "is now pinned in")) << first.err;
  const std::string knownHosts = card_.file(".config/zep/known_hosts");
  const std::string pinned = zeptest::readFile(knownHosts);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with the address.
  EXPECT_EQ(pinned.rfind(server_->address() + " sha256:", 0), 0u) << pinned;
  Result second = zepctl("root", kRootPassword, {"getsysinfo"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");

  // A new identity on the same address.
  const int port = server_->port();
  // The old server has to stop before the new one is made: the assignment below builds the new
  // object first and only then destroys the old one, and both use the same port.
  server_->stop();
  // With the key and the certificate gone, the next server comes up with a new identity for the
  // same address, which is what the pin must notice.
  std::filesystem::remove(card_.file("server.key"));
  std::filesystem::remove(card_.file("server.crt"));
  server_ = std::make_unique<Zepd>(card_, std::vector<std::string>{}, port);
  Result changed = zepctl("root", kRootPassword, {"getsysinfo"});
  EXPECT_EQ(changed.status, 255);
  EXPECT_TRUE(contains(changed.out, "certificate of " + server_->address() + " changed, now sha256:")) << changed.out;
  EXPECT_TRUE(contains(changed.out, "known_hosts")) << changed.out;
  // The new server has a log of its own, so the logins from before the change are not in it. The
  // refusal came before any name or password was sent.
  EXPECT_FALSE(contains(server_->log(), "login root")) << "no login went out";

  // A CA file verifies instead of the pin; ZEP_INSECURE skips and says so.
  Result withCa = zepctl("root", kRootPassword, {"getsysinfo"}, {"ZEP_CA_FILE=" + card_.file("server.crt")});
  EXPECT_EQ(withCa.status, 0) << withCa.out;
  Result insecure = zepctl("root", kRootPassword, {"getsysinfo"}, {"ZEP_INSECURE=1"});
  EXPECT_EQ(insecure.status, 0) << insecure.out;
  EXPECT_TRUE(contains(insecure.err, "ZEP_INSECURE=1: the identity of " + server_->address() + " is not verified"))
      << insecure.err;
  // The pin stays as it was until the user removes it.
  EXPECT_EQ(zeptest::readFile(knownHosts), pinned);
}

TEST_F(Remote, CaFileThatDoesNotVouchForTheCardIsRefused) {
  Card stranger("korva3");
  Zepd strangerServer(stranger);
  // The file holds a real certificate, only that of another card, so the failure comes from the
  // mismatch and not from an unreadable file.
  Result r = zepctl("root", kRootPassword, {"getsysinfo"}, {"ZEP_CA_FILE=" + stranger.file("server.crt")});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(contains(r.out, "not trusted by ZEP_CA_FILE")) << r.out;
}

// ---- Transport failures ----------------------------------------------------

int closedPort() {
  // The kernel picks a free port for the bind, and the socket is closed without ever listening, so
  // a connection to that port is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function that
  // returns void.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(RemoteFailures, EachFailureHasItsOwnText) {
  Card card;
  const std::string refused = "127.0.0.1:" + std::to_string(closedPort());
  Result r = card.zepctl({"-r", refused, "-u", "root", "-p", "x", "getsysinfo"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "connection refused by " + refused + "\n");

  // A listener that accepts and never speaks: the TLS answer times out.
  int mute = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  // There is no accept: the kernel completes the connection from the backlog by itself, so the
  // client gets through and then waits for a TLS answer in vain.
  ASSERT_EQ(listen(mute, 4), 0);
  socklen_t length = sizeof addr;
  getsockname(mute, reinterpret_cast<sockaddr*>(&addr), &length);
  const std::string silent = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  zeptest::RunOptions options;
  options.env = {"ZEP_CONNECT_TIMEOUT=0.3"};
  Result t = card.zepctl({"-r", silent, "-u", "root", "-p", "x", "getsysinfo"}, options);
  close(mute);
  EXPECT_EQ(t.status, 255);
  EXPECT_EQ(t.out, "no TLS answer from " + silent + " within 0.3 s\n");
}

TEST(RemoteFailures, ACardThatNeverRepliesTimesOut) {
  // A TLS server of the test's own that completes the handshake, reads the
  // first request and then says nothing.
  Card card("korva3");
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
  const std::string address = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ASSERT_EQ(SSL_CTX_use_certificate_chain_file(ctx, card.file("server.crt").c_str()), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(ctx, card.file("server.key").c_str(), SSL_FILETYPE_PEM), 1);
  // The server side runs in its own thread because the test is blocked in zepctl meanwhile. The
  // poll gives up after 20 seconds, so the join returns even if no client ever connects.
  std::thread mute([&] {
    pollfd ready{listener, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) return;
    int fd = accept(listener, nullptr, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      char buffer[256];
      SSL_read(ssl, buffer, sizeof buffer);
      // Held open until the client gives up and closes.
      while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
      }
    }
    SSL_free(ssl);
    close(fd);
  });
  zeptest::RunOptions options;
  // The short reply timeout keeps the test quick and reappears in the message. ZEP_INSECURE takes
  // the certificate check out of the way, so the missing reply is the only thing that can fail.
  options.env = {"ZEP_REPLY_TIMEOUT=0.3", "ZEP_INSECURE=1"};
  Result r = card.zepctl({"-r", address, "-u", "root", "-p", "x", "getsysinfo"}, options);
  // The thread uses listener and ctx, so it has to end before they are closed and freed.
  mute.join();
  close(listener);
  SSL_CTX_free(ctx);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "no reply from " + address + " within 0.3 s\n");
}

}  // namespace

namespace {

// The password is asked for twice and must not show on the screen. The remote login at the end
// proves that what was typed is what the card stored.
TEST(ZepdLogins, InitAsksForRootsPasswordAtATerminal) {
  Card card;  // an empty state directory
  {
    zeptest::Terminal term({zeptest::binPath("zepd"), "init", "--state", card.stateDir(), "--platform", "korva4"},
                           card.env());
    ASSERT_TRUE(term.waitFor("password for root: ")) << term.screen();
    term.type("Typed9secret\n");
    ASSERT_TRUE(term.waitFor("again: ")) << term.screen();
    term.type("Typed9secret\n");
    EXPECT_EQ(term.wait(), 0) << term.screen();
    EXPECT_FALSE(contains(term.screen(), "Typed9secret")) << term.screen();
  }
  Zepd server(card);
  Result r = card.zepctl({"-r", server.address(), "-u", "root", "-p", "Typed9secret", "getsysinfo"});
  EXPECT_EQ(r.status, 0) << r.out;
}

// Each row has one thing wrong: the first file holds a password but is open to others, the second
// has the right mode but only an empty line.
TEST(ZepdLogins, PasswordSourcesThatAreRefused) {
  Card card("korva3");
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    const char* error;
  };
  const Case cases[] = {
      {"readable by others", "pw\n", 0644, "may be read by others"},
      {"empty", "\n", 0600, "holds no password"},
  };
  for (const Case& c : cases) {
    const std::string file = card.file("pw");
    zeptest::writeFile(file, c.content);
    // The mode is set for each row because they all write to the same file, and the mode from the
    // row before would otherwise stay.
    chmod(file.c_str(), c.mode);
    Result r = card.zepd({"user", "--state", card.stateDir(), "--name", "root", "--password-file", file});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(contains(r.err, c.error)) << c.name << ": " << r.err;
  }
  Result missing =
      card.zepd({"user", "--state", card.stateDir(), "--name", "root", "--password-file", card.file("none")});
  EXPECT_EQ(missing.status, 1);
  // Without a terminal and without a file, init makes no password at all.
  Result init = card.zepd({"init", "--state", card.stateDir(), "--force"});
  // Init still succeeds: a card whose root has no password is a valid state, reported by a message
  // on the error stream.
  EXPECT_EQ(init.status, 0);
  EXPECT_TRUE(contains(init.err, "root has no password yet")) << init.err;
}

}  // namespace
