// SPDX-License-Identifier: Apache-2.0
// The floor under zepd for load_clients: a minimal TLS server doing the
// same handshake (the card's certificate and key, no session cache, no
// tickets) and answering each frame at once, without a card, users or logs:
// kind 3, every login accepted, a fixed reply to each command, goodbye
// closes. One thread per connection, as zepd has.
//
//   tls_server CERTIFICATE_FILE KEY_FILE PORT_FILE      (until SIGTERM)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "proto/frame_stream.h"
#include "proto/messages.h"

namespace {

namespace proto = zep::proto;

void serve(SSL_CTX* ctx, int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  std::string reason;
  if (proto::handshake(ssl, fd, true, 10000, reason) == proto::IoStatus::ok) {
    proto::FrameStream stream(ssl, fd);
    const std::string reply(600, 'x');
    for (;;) {
      proto::Received got = stream.receive(30000);
      if (got.status != proto::IoStatus::ok || got.frame.kind == proto::kBye) break;
      proto::Bytes payload;
      switch (got.frame.kind) {
        case proto::kTransportKind: payload = proto::encode(proto::TransportKindReply{0, 3}); break;
        case proto::kLogin: payload = proto::encode(proto::LoginReply{0, 0x1ff, ""}); break;
        case proto::kCommand: payload = proto::encode(proto::CommandReply{0, 0, reply}); break;
        default: payload = proto::encode(proto::StatusReply{0}); break;
      }
      if (stream.send(proto::encodeFrame(got.frame.kind | proto::kReplyBit, payload), 30000) != proto::IoStatus::ok)
        break;
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tls_server CERTIFICATE_FILE KEY_FILE PORT_FILE\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(ctx, 0);
  if (SSL_CTX_use_certificate_chain_file(ctx, argv[1]) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, argv[2], SSL_FILETYPE_PEM) != 1) {
    std::fprintf(stderr, "tls_server: cannot use %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1024) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    std::perror("tls_server");
    return 1;
  }
  const std::string tmp = std::string(argv[3]) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f, "%d\n", ntohs(a.sin_port));
    std::fclose(f);
    std::rename(tmp.c_str(), argv[3]);
  }
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    std::thread(serve, ctx, fd).detach();
  }
}
