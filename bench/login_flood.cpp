// SPDX-License-Identifier: Apache-2.0
// A failed-login flood on zepd: one thread per source address (any
// 127.x.y.z), each holding a TLS connection and pipelining login frames
// with a long user name and a wrong password, DEPTH frames at a time, for
// SECONDS; a connection the server closes is made again. Prints the login
// replies by status, the connections made and the ones the server closed.
//
//   login_flood PORT SECONDS DEPTH SOURCE...
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proto/frame_stream.h"
#include "proto/messages.h"

namespace {

namespace proto = zep::proto;
using Clock = std::chrono::steady_clock;

struct Tally {
  std::mutex mutex;
  std::map<int, long> replies;  // by login status
  long connections = 0, closedByServer = 0, failedConnects = 0;
};

// A plain TCP connection from `source`, then a TLS handshake that trusts
// anything; the stream, or null.
class Connection {
 public:
  ~Connection() {
    stream_.reset();
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (fd_ >= 0) close(fd_);
  }
  bool open(SSL_CTX *ctx, int port, const std::string &source) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
      return false;
    }
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ssl_ = SSL_new(ctx);
    std::string reason;
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1 ||
        proto::handshake(ssl_, fd_, false, 5000, reason) != proto::IoStatus::ok) {
      return false;
    }
    stream_ = std::make_unique<proto::FrameStream>(ssl_, fd_);
    return true;
  }
  proto::FrameStream &stream() { return *stream_; }

 private:
  int fd_ = -1;
  SSL *ssl_ = nullptr;
  std::unique_ptr<proto::FrameStream> stream_;
};

void flood(SSL_CTX *ctx, int port, const std::string &source, int depth, Clock::time_point end, Tally &tally) {
  const std::string user(255, 'u');
  proto::Bytes batch;
  for (int i = 0; i < depth; ++i) {
    proto::Bytes frame = proto::frameOf(proto::kLogin, proto::LoginRequest{3, user, "wrong-" + std::to_string(i)});
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  std::map<int, long> replies;
  long connections = 0, closed = 0, failed = 0;
  while (Clock::now() < end) {
    Connection connection;
    if (!connection.open(ctx, port, source)) {
      ++failed;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    ++connections;
    bool open = true;
    while (open && Clock::now() < end) {
      if (connection.stream().send(batch, 5000) != proto::IoStatus::ok) break;
      for (int i = 0; i < depth; ++i) {
        proto::Received got = connection.stream().receive(5000);
        if (got.status != proto::IoStatus::ok) {
          open = false;
          ++closed;
          break;
        }
        auto reply = proto::decode<proto::LoginReply>(got.frame.payload);
        ++replies[got.frame.kind == proto::kError ? -1 : reply ? reply->status : -2];
      }
    }
  }
  std::lock_guard lock(tally.mutex);
  for (const auto &[status, n] : replies) tally.replies[status] += n;
  tally.connections += connections;
  tally.closedByServer += closed;
  tally.failedConnects += failed;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: login_flood PORT SECONDS DEPTH SOURCE...\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int seconds = std::atoi(argv[2]);
  const int depth = std::max(1, std::atoi(argv[3]));
  SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  Tally tally;
  std::vector<std::thread> threads;
  for (int i = 4; i < argc; ++i)
    threads.emplace_back(flood, ctx, port, std::string(argv[i]), depth, end, std::ref(tally));
  for (auto &t : threads) t.join();
  SSL_CTX_free(ctx);
  long total = 0;
  for (const auto &[status, n] : tally.replies) total += n;
  std::printf("login replies %ld:", total);
  for (const auto &[status, n] : tally.replies) std::printf(" status %d x %ld", status, n);
  std::printf("\nconnections %ld, closed by the server %ld, failed to connect %ld\n", tally.connections,
              tally.closedByServer, tally.failedConnects);
  return 0;
}
