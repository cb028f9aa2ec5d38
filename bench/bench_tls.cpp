// SPDX-License-Identifier: Apache-2.0
#include "bench/bench_tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zep::bench {

namespace {
// Applied afresh to the handshake and to each send and receive, so one call() can use it twice.
constexpr int kTimeoutMs = 10000;
}

TlsContext clientContext(const std::string &certificateFile) {
  TlsContext ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return ctx;
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  if (SSL_CTX_load_verify_locations(ctx.get(), certificateFile.c_str(), nullptr) != 1) return nullptr;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // Chain verification alone ignores whom the certificate names; this also ties it to the address
  // connect() dials.
  X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(ctx.get()), "127.0.0.1");
  return ctx;
}

Client::~Client() {
  // The stream was built on ssl_ and fd_, and as a member would otherwise be destroyed only after
  // this body had released both.
  stream_.reset();
  if (ssl_ != nullptr) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (fd_ >= 0) close(fd_);
}

bool Client::connect(SSL_CTX *ctx, int port, std::string &error) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failure from here on leaves fd_ and ssl_ as they are, for the destructor to release.
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    error = "cannot connect";
    return false;
  }
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Set only after the TCP connect, which on a non-blocking socket would return EINPROGRESS
  // instead of a final result.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  ssl_ = SSL_new(ctx);
  if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1) {
    error = "cannot set up TLS";
    return false;
  }
  if (proto::handshake(ssl_, fd_, false, kTimeoutMs, error) != proto::IoStatus::ok) {
    error = "handshake: " + error;
    return false;
  }
  stream_ = std::make_unique<proto::FrameStream>(ssl_, fd_);
  return true;
}

// Needs a successful connect() first, since stream_ is null until then. On failure `reply` is left
// untouched.
bool Client::call(std::uint16_t kind, const proto::Bytes &payload, proto::Frame &reply, std::string &error) {
  if (stream_->send(proto::encodeFrame(kind, payload), kTimeoutMs) != proto::IoStatus::ok) {
    error = "send failed";
    return false;
  }
  proto::Received got = stream_->receive(kTimeoutMs);
  // A reply carries its request's kind with kReplyBit set; a frame of another kind fails the call
  // rather than being skipped.
  if (got.status != proto::IoStatus::ok || got.frame.kind != (kind | proto::kReplyBit)) {
    error = "no reply";
    return false;
  }
  reply = std::move(got.frame);
  return true;
}

void Client::bye() {
  // Does nothing if connect() never succeeded; a failed send is ignored because the session is
  // ending anyway.
  if (stream_) (void)stream_->send(proto::encodeFrame(proto::kBye, proto::Bytes{}), 1000);
}

}  // namespace zep::bench
