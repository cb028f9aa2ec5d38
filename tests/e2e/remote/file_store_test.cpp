// SPDX-License-Identifier: Apache-2.0
// The card's file store over zepd: who may fetch which file, a put refused
// at its header without its data being held, the transfer's deadline, a
// stop during a put, and the tool's file commands for the logins that may
// use them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "emulator/file_store.h"
#include "remote_fixture.h"
#include "support/row_trace.h"
#include "zep/libzep.h"

namespace {

namespace files = zep::emu::files;
namespace proto = zep::proto;
using zeptest::Card;
using zeptest::RawClient;
using zeptest::Result;
using zeptest::Zepd;

constexpr const char* kRootPassword = "Rt7-root-secret";
constexpr const char* kUserPassword = "Op4-user-secret";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

long vmRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int putStatus(const std::optional<proto::Frame>& frame) {
  if (!frame || frame->kind != (proto::kFileEnd | proto::kReplyBit)) return -1;
  return proto::decode<proto::StatusReply>(frame->payload).value_or(proto::StatusReply{-1}).status;
}

bool sendHeader(RawClient& client, const std::string& name, std::uint32_t size) {
  return client.send(proto::kFilePut, proto::encode(proto::FileRequest{3, name, size}));
}

bool sendData(RawClient& client, const proto::Bytes& bytes) {
  return client.send(proto::kFileData, proto::encode(proto::FileData{bytes}));
}

int put(RawClient& client, const std::string& name, const std::string& data) {
  if (!sendHeader(client, name, static_cast<std::uint32_t>(data.size()))) return -1;
  for (std::size_t at = 0; at < data.size(); at += proto::kFileChunk) {
    const std::string piece = data.substr(at, proto::kFileChunk);
    if (!sendData(client, proto::Bytes(piece.begin(), piece.end()))) return -1;
  }
  if (!client.send(proto::kFileEnd, proto::encode(proto::StatusReply{0}))) return -1;
  return putStatus(client.receive());
}

// The status of a fetch, and what came.
std::pair<int, std::string> fetch(RawClient& client, const std::string& name) {
  if (!client.send(proto::kFileGet, proto::encode(proto::FileRequest{3, name, 0}))) return {-1, {}};
  std::string data;
  for (;;) {
    auto frame = client.receive();
    if (!frame) return {-1, data};
    if (frame->kind == proto::kFileData) {
      auto chunk = proto::decode<proto::FileData>(frame->payload);
      if (chunk) data.append(chunk->data.begin(), chunk->data.end());
      continue;
    }
    if (frame->kind != proto::kFileEnd) return {-1, data};
    return {proto::decode<proto::StatusReply>(frame->payload).value_or(proto::StatusReply{-1}).status, data};
  }
}

int commandCode(RawClient& client, const std::string& line) {
  if (!client.send(proto::kCommand, proto::encode(proto::CommandRequest{3, 4096, line}))) return -1;
  auto frame = client.receive();
  if (!frame) return -1;
  return proto::decode<proto::CommandReply>(frame->payload).value_or(proto::CommandReply{-1, -1, {}}).fwCode;
}

const std::string kCertAndKey =
    "-----BEGIN CERTIFICATE-----\nMIIBcert\n-----END CERTIFICATE-----\n"
    "-----BEGIN PRIVATE KEY-----\nTUlJRXNlY3JldA==\n-----END PRIVATE KEY-----\n";

class FileStore : public ::testing::Test {
 protected:
  explicit FileStore(const std::string& platform = "korva3") : card_(platform) {
    zeptest::setUser(card_, "root", kRootPassword, "0x1ff");
    zeptest::setUser(card_, "operator", kUserPassword, "0x001");
  }
  void SetUp() override { server_ = std::make_unique<Zepd>(card_, serveOptions()); }
  virtual std::vector<std::string> serveOptions() { return {}; }

  std::unique_ptr<RawClient> login(const std::string& user) {
    auto client = std::make_unique<RawClient>(server_->port());
    EXPECT_EQ(client->login(user, user == "root" ? kRootPassword : kUserPassword), 0);
    return client;
  }

  Card card_;
  std::unique_ptr<Zepd> server_;
};

TEST_F(FileStore, AReadOnlyLoginFetchesOnlyTheToolsFilesAndNoKeyIsKept) {
  auto root = login("root");
  ASSERT_EQ(put(*root, std::string(files::kCertFile), kCertAndKey), 0);
  ASSERT_EQ(put(*root, "notes.txt", "for the administrators"), 0);
  ASSERT_EQ(put(*root, std::string(files::kImageFile), "image bytes"), 0);
  ASSERT_EQ(commandCode(*root, "sslcsrgen -g"), 0);

  auto reader = login("operator");
  struct Case {
    std::string name;
    int status;
  };
  const Case cases[] = {
      {std::string(files::kCertFile), 0},
      {std::string(files::kCsrFile), 0},
      {std::string(files::kImageFile), ZEP_ST_DENIED},
      {"notes.txt", ZEP_ST_DENIED},
      // Whether a name exists is not told either.
      {"no-such-file", ZEP_ST_DENIED},
  };
  for (const Case& c : cases) {
    auto [status, data] = fetch(*reader, c.name);
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status != 0) {
      EXPECT_TRUE(data.empty()) << c.name;
    }
  }
  // The certificate is there without the key it came with, for every login.
  for (RawClient* client : {reader.get(), root.get()}) {
    auto [status, data] = fetch(*client, std::string(files::kCertFile));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(contains(data, "BEGIN CERTIFICATE")) << data;
    EXPECT_FALSE(contains(data, "PRIVATE KEY")) << data;
  }
  EXPECT_EQ(fetch(*root, "notes.txt").first, 0);
  Result log = card_.zepctl({"getzeplog", "-c", "40"});
  EXPECT_TRUE(contains(log.out, "remote user operator from 127.0.0.1 denied: fetch file notes.txt")) << log.out;
}

TEST_F(FileStore, ARefusedPutIsAnsweredAtItsHeaderAndItsDataIsNotHeld) {
  struct Case {
    std::string user;
    std::string name;
    std::uint32_t size;
    int status;
  };
  const Case cases[] = {
      {"operator", std::string(files::kCertFile), 64u << 20, ZEP_ST_DENIED},
      {"operator", "anything", 10, ZEP_ST_DENIED},
      {"root", "big.bin", static_cast<std::uint32_t>(files::kMaxFileBytes + 1), ZEP_ST_TOO_LARGE},
      {"root", "../card.db", 10, ZEP_ST_BAD_ARGUMENT},
      {"root", "line\nbreak", 10, ZEP_ST_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    ZEP_TRACE_ROW(cases, c);
    auto client = login(c.user);
    ASSERT_TRUE(sendHeader(*client, c.name, c.size));
    // The answer comes before any data is sent.
    EXPECT_EQ(putStatus(client->receive(5000)), c.status) << c.name;
  }

  // The client sends the refused file all the same: zepd drops it as it
  // comes, and the connection goes on serving.
  auto client = login("operator");
  ASSERT_TRUE(sendHeader(*client, "firmimg.bin", 64u << 20));
  ASSERT_EQ(putStatus(client->receive(5000)), ZEP_ST_DENIED);
  const long before = vmRssKiB(server_->pid());
  const proto::Bytes chunk(proto::kFileChunk, 0x5a);
  for (std::size_t sent = 0; sent < (64u << 20); sent += chunk.size()) ASSERT_TRUE(sendData(*client, chunk));
  ASSERT_TRUE(client->send(proto::kFileEnd, proto::encode(proto::StatusReply{0})));
  EXPECT_EQ(commandCode(*client, "getsysinfo"), 0);
  const long after = vmRssKiB(server_->pid());
  ASSERT_GT(before, 0);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed chunks in quarantine, so a sanitized zepd
  // grows by what it read and dropped; the bound holds for a plain build.
  (void)after;
#else
  EXPECT_LT(after - before, 16 * 1024) << before << " KiB before, " << after << " KiB after";
#endif
  EXPECT_EQ(fetch(*login("root"), "firmimg.bin").first, ZEP_ST_NOT_FOUND);
}

TEST_F(FileStore, TheStoreTakesAtMostItsNumberOfFiles) {
  auto root = login("root");
  for (std::int64_t i = 0; i < files::kMaxFiles; ++i) ASSERT_EQ(put(*root, "f" + std::to_string(i), "x"), 0) << i;
  ASSERT_TRUE(sendHeader(*root, "one-more", 1));
  EXPECT_EQ(putStatus(root->receive(5000)), ZEP_ST_TOO_LARGE);
  ASSERT_TRUE(root->send(proto::kFileEnd, proto::encode(proto::StatusReply{0})));
  // A file of a name it holds may still be replaced.
  EXPECT_EQ(put(*root, "f0", "replaced"), 0);
}

class ShortTransfers : public FileStore {
 protected:
  std::vector<std::string> serveOptions() override { return {"--transfer-timeout", "2"}; }
};

// Sends a byte of the file every 200 ms until told to stop, the server
// closes the connection or 15 s have passed.
class Trickle {
 public:
  explicit Trickle(RawClient& client)
      : thread_([this, &client] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
          while (!stop_ && std::chrono::steady_clock::now() < end && sendData(client, proto::Bytes{1}))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }) {}
  ~Trickle() {
    stop_ = true;
    thread_.join();
  }
  Trickle(const Trickle&) = delete;
  Trickle& operator=(const Trickle&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ShortTransfers, ATricklingPutEndsAtTheDeadline) {
  auto root = login("root");
  ASSERT_TRUE(sendHeader(*root, "slow.bin", 4096));
  const auto start = std::chrono::steady_clock::now();
  std::optional<proto::Frame> frame;
  {
    Trickle trickle(*root);
    frame = root->receive(10000);
  }
  ASSERT_TRUE(frame) << "still taking the file after 10 s";
  EXPECT_EQ(frame->kind, proto::kError);
  EXPECT_EQ(proto::decode<proto::ErrorReply>(frame->payload).value_or(proto::ErrorReply{}).status, ZEP_ST_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_TRUE(root->closedByServer());
  EXPECT_TRUE(contains(server_->log(), "file-put slow.bin took too long")) << server_->log();
}

TEST_F(FileStore, SigtermEndsAPutInProgress) {
  auto root = login("root");
  ASSERT_TRUE(sendHeader(*root, "slow.bin", 4096));
  Trickle trickle(*root);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  // stop() kills zepd after 10 s: 0 means it ended by itself.
  EXPECT_EQ(server_->stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(contains(server_->log(), "file-put slow.bin broken off: server stopping")) << server_->log();
}

// The tool's commands that move files, over the network, for a login with
// the bits they need and for a read-only one.
class ToolFiles : public FileStore {
 protected:
  ToolFiles() : FileStore("korva4") { zeptest::setUser(card_, "certs", kUserPassword, "0x083"); }
  Result zepctl(const std::string& user, std::vector<std::string> words, std::vector<std::string> env = {}) {
    std::vector<std::string> args = {
        "-r", server_->address(), "-u", user, "-p", user == "root" ? kRootPassword : kUserPassword};
    args.insert(args.end(), words.begin(), words.end());
    zeptest::RunOptions options;
    options.cwd = work_.path();
    options.env = std::move(env);
    return card_.zepctl(args, options);
  }
  zeptest::TempDir work_;
};

// zepd refuses a put at its header and answers at once, while the tool may
// still be sending the file: the answer is the refusal, whatever the size,
// and the connection goes on for the tool's retries.
TEST_F(ToolFiles, APutRefusedAtItsHeaderIsAnsweredAsARefusal) {
  for (std::size_t size : {std::size_t{100}, std::size_t{900} << 10}) {
    SCOPED_TRACE(size);
    zeptest::writeFile(work_.file("ca.pem"), std::string(size, 'A'));
    Result upload = zepctl("operator", {"sslcertupload", "-t", "2", "-f", "ca.pem"}, {"ZEP_STATS=1"});
    EXPECT_NE(upload.status, 0);
    EXPECT_TRUE(contains(upload.out, "may not send file \"sslcert\": it needs the firmware and files privilege"))
        << upload.out;
    EXPECT_FALSE(contains(upload.out, "nobody asked for")) << upload.out;
    EXPECT_TRUE(contains(upload.err, "handshakes=1 logins=1")) << upload.err;
  }
}

TEST_F(ToolFiles, CertificateCommandsForTheirPrivilegesOnly) {
  Result made = zepctl("certs", {"sslcsrgen", "-g", "-u", "-f", "zep.csr"});
  EXPECT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_TRUE(contains(zeptest::readFile(work_.file("zep.csr")), "BEGIN CERTIFICATE REQUEST"));
  // A read-only login fetches the CSR that is there, but makes none.
  Result fetched = zepctl("operator", {"sslcsrgen", "-u", "-f", "again.csr"});
  EXPECT_EQ(fetched.status, 0) << fetched.out << fetched.err;
  EXPECT_EQ(zeptest::readFile(work_.file("again.csr")), zeptest::readFile(work_.file("zep.csr")));
  Result refused = zepctl("operator", {"sslcsrgen", "-g"});
  EXPECT_NE(refused.status, 0);
  EXPECT_TRUE(contains(refused.out, "it needs the configure privilege (0x002)")) << refused.out;

  Result out = zepctl("certs", {"sslcertdownload", "-t", "1", "-f", "card.pem"});
  EXPECT_EQ(out.status, 0) << out.out << out.err;
  EXPECT_TRUE(contains(zeptest::readFile(work_.file("card.pem")), "BEGIN CERTIFICATE"));
  Result notOut = zepctl("operator", {"sslcertdownload", "-t", "1", "-f", "no.pem"});
  EXPECT_NE(notOut.status, 0);

  // The CA certificate goes in with the files privilege, and not without it.
  zeptest::writeFile(work_.file("ca.pem"), zeptest::readFile(work_.file("card.pem")));
  Result upload = zepctl("operator", {"sslcertupload", "-t", "2", "-f", "ca.pem"});
  EXPECT_NE(upload.status, 0);
  EXPECT_TRUE(contains(upload.out,
                       "user operator may not send file \"sslcert\": it needs the firmware and files "
                       "privilege (0x080)"))
      << upload.out;
  Result uploaded = zepctl("certs", {"sslcertupload", "-t", "2", "-f", "ca.pem"});
  EXPECT_EQ(uploaded.status, 0) << uploaded.out << uploaded.err;
  EXPECT_TRUE(contains(uploaded.out, "SSL certificate successfully uploaded to ZEP")) << uploaded.out;
}

}  // namespace
