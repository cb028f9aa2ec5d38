// SPDX-License-Identifier: Apache-2.0
// The library's two transports under faults they must survive alike: a
// download that fails leaves the local file as it was, and a card that
// breaks the protocol in a reply leaves no frame behind for the next call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "fake_servers.h"
#include "proto/frame_stream.h"
#include "proto/messages.h"
#include "remote_fixture.h"
#include "zep/libzep.h"

namespace {

namespace proto = zep::proto;
using zeptest::Card;
using zeptest::TempDir;

constexpr char kPassword[] = "Root4-file-secret";

LibzepInterface* library() {
  static void* handle = dlopen((std::string(ZEP_TEST_LIB_DIR) + "/libzep4.so.6").c_str(), RTLD_NOW);
  if (handle == nullptr) return nullptr;
  auto get = reinterpret_cast<LibzepInterface* (*)(int)>(dlsym(handle, "libzepGetInterface"));
  return get != nullptr ? get(LIBZEP_INTERFACE_MAGIC) : nullptr;
}

TransportParams remoteParams(int port) {
  TransportParams p;
  std::memset(&p, 0, sizeof p);
  p.controllerType = 3;
  p.transportKind = ZEP_TRANSPORT_REMOTE;
  p.credentialKind = ZEP_CREDENTIAL_PASSWORD;
  std::snprintf(p.address, sizeof p.address, "127.0.0.1");
  std::snprintf(p.userName, sizeof p.userName, "root");
  std::snprintf(p.password, sizeof p.password, "%s", kPassword);
  p.port = port;
  return p;
}

TransportParams localParams() {
  TransportParams p;
  std::memset(&p, 0, sizeof p);
  p.controllerType = 3;
  p.transportKind = ZEP_TRANSPORT_LOCAL;
  p.credentialKind = ZEP_CREDENTIAL_NONE;
  return p;
}

// The library in a test: a home of the test's own for the card's pin, any
// card certificate taken, the local card on `card`.
class Transports : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = library();
    ASSERT_NE(lib_, nullptr) << dlerror();
    setenv("ZEP_INSECURE", "1", 1);
    if (const char* home = std::getenv("HOME"); home != nullptr) home_ = home;
    setenv("HOME", home_dir_.path().c_str(), 1);
    setenv("ZEP_LOCAL_STATE", card_.stateDir().c_str(), 1);
  }
  void TearDown() override {
    if (lib_ != nullptr) lib_->tpClose();
    unsetenv("ZEP_INSECURE");
    unsetenv("ZEP_LOCAL_STATE");
    setenv("HOME", home_.c_str(), 1);
  }

  Card card_{"korva4"};
  TempDir home_dir_;
  TempDir files_;
  LibzepInterface* lib_ = nullptr;
  std::string home_;
};

struct FileState {
  std::string content;
  mode_t mode = 0;
  ino_t inode = 0;
  std::size_t entries = 0;  // in its directory
  bool operator==(const FileState&) const = default;
};

FileState stateOf(const std::string& path) {
  FileState state;
  state.content = zeptest::readFile(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    state.mode = st.st_mode;
    state.inode = st.st_ino;
  }
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    ++state.entries;
  return state;
}

TEST_F(Transports, AFailedDownloadLeavesTheLocalFileAsItWas) {
  zeptest::setUser(card_, "root", kPassword, "0x1ff");
  zeptest::Zepd server(card_);
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote card" : "local card");
    const std::string local = files_.file(std::string("kept-") + (remote ? "remote" : "local"));
    zeptest::writeFile(local, "the user's own file\n");
    ASSERT_EQ(::chmod(local.c_str(), 0640), 0);
    const FileState before = stateOf(local);
    const TransportParams p = remote ? remoteParams(server.port()) : localParams();
    ASSERT_EQ(lib_->tpConfigure(&p), 0);
    ASSERT_EQ(lib_->tpOpen(), 0);
    // The card is asked first: a file it does not have is its answer, even
    // where no file could be written.
    EXPECT_EQ(lib_->getFile(3, local.c_str(), "no-such-file"), ZEP_ST_NOT_FOUND);
    EXPECT_EQ(lib_->getFile(3, files_.path().c_str(), "no-such-file"), ZEP_ST_NOT_FOUND);
    EXPECT_EQ(stateOf(local), before);
    lib_->tpClose();
  }
}

// What a card of the first revision does wrong in its answer to the first
// request of a connection; every later request is answered as it should be.
enum class Fault {
  badChunk,    // a file chunk that does not decode, then the rest of the file
  foreignEnd,  // a file transfer closed by a frame of another kind, then its end
  badReply,    // a command reply that does not decode, then a good one
};

constexpr char kGoodReply[] = "answered by the card\n";

// A card of the protocol's first revision with `card`'s certificate, every
// login accepted, that makes `fault` once: in the first request of the
// first connection. It serves connections one after the other until it goes.
class FaultyCard {
 public:
  FaultyCard(const Card& card, Fault fault) : fault_(fault) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(ctx_, card.file("server.crt").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, card.file("server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(ctx_);
      throw std::runtime_error("cannot load the card's certificate");
    }
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = listener_.accept(100);
        if (fd < 0) continue;
        ++connections_;
        serve(fd);
        ::close(fd);
      }
    });
  }
  ~FaultyCard() {
    stop_ = true;
    thread_.join();
    SSL_CTX_free(ctx_);
  }
  FaultyCard(const FaultyCard&) = delete;
  FaultyCard& operator=(const FaultyCard&) = delete;
  int port() const { return listener_.port(); }
  int connections() const { return connections_; }

 private:
  void serve(int fd) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    std::string reason;
    if (proto::handshake(ssl, fd, true, 10000, reason) == proto::IoStatus::ok) converse(ssl, fd);
    SSL_free(ssl);
  }

  void converse(SSL* ssl, int fd) {
    proto::FrameStream stream(ssl, fd);
    auto send = [&](std::uint16_t kind, const proto::Bytes& payload) {
      return stream.send(proto::encodeFrame(kind, payload), 10000) == proto::IoStatus::ok;
    };
    const proto::Bytes garbage{0xff};
    const proto::Bytes chunk = proto::encode(proto::FileData{proto::Bytes{'o', 'k'}});
    const proto::Bytes good = proto::encode(proto::CommandReply{0, 0, kGoodReply});
    for (;;) {
      proto::Received got = stream.receive(10000);
      if (got.status != proto::IoStatus::ok || got.frame.kind == proto::kBye) return;
      const std::uint16_t reply = got.frame.kind | proto::kReplyBit;
      const bool faulty = !faulted_ && (got.frame.kind == proto::kFileGet || got.frame.kind == proto::kCommand);
      if (faulty) faulted_ = true;
      bool sent = true;
      switch (got.frame.kind) {
        case proto::kTransportKind: sent = send(reply, proto::encode(proto::TransportKindReply{0, 3})); break;
        case proto::kLogin: sent = send(reply, proto::encode(proto::LoginReply{0, 0x1ff, ""})); break;
        case proto::kFileGet:
          if (faulty && fault_ == Fault::badChunk) sent = send(proto::kFileData, garbage);
          if (faulty && fault_ == Fault::foreignEnd) sent = send(proto::kCommand | proto::kReplyBit, good);
          sent = sent && send(proto::kFileData, chunk) && send(proto::kFileEnd, proto::encode(proto::StatusReply{0}));
          break;
        case proto::kCommand:
          if (faulty && fault_ == Fault::badReply) sent = send(reply, garbage);
          sent = sent && send(reply, good);
          break;
        default: return;
      }
      if (!sent) return;
    }
  }

  zeptest::Listener listener_;
  Fault fault_;
  SSL_CTX* ctx_ = nullptr;
  bool faulted_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST_F(Transports, AProtocolErrorLeavesNoStaleReplyForTheNextCall) {
  const struct {
    const char* name;
    Fault fault;
    bool fileFirst;   // the faulty request is a download, else a command
    int firstStatus;  // of the faulty request
  } cases[] = {
      {"a chunk that does not decode", Fault::badChunk, true, ZEP_ST_PROTOCOL},
      {"a transfer closed by another kind", Fault::foreignEnd, true, ZEP_ST_PROTOCOL},
      {"a reply that does not decode", Fault::badReply, false, ZEP_ST_PROTOCOL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyCard faulty(card_, c.fault);
    const TransportParams p = remoteParams(faulty.port());
    ASSERT_EQ(lib_->tpConfigure(&p), 0);
    ASSERT_EQ(lib_->tpOpen(), 0);
    char reply[256] = "";
    int code = -1;
    const std::string local = files_.file("download");
    if (c.fileFirst) {
      EXPECT_EQ(lib_->getFile(3, local.c_str(), "trace.log"), c.firstStatus);
    } else {
      EXPECT_EQ(lib_->sendRecCmd(3, "getsysinfo", reply, sizeof reply, &code), c.firstStatus);
    }
    // The next request gets its own answer, whatever was left of the last.
    std::memset(reply, 0, sizeof reply);
    EXPECT_EQ(lib_->sendRecCmd(3, "getsysinfo", reply, sizeof reply, &code), 0);
    EXPECT_STREQ(reply, kGoodReply);
    EXPECT_EQ(lib_->getFile(3, local.c_str(), "trace.log"), 0);
    EXPECT_EQ(zeptest::readFile(local), "ok");
    // The faulty connection was dropped, and one more made.
    EXPECT_EQ(faulty.connections(), 2);
    lib_->tpClose();
  }
}

}  // namespace
