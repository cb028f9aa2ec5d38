// SPDX-License-Identifier: Apache-2.0
// The floor under a remote zepctl invocation: one process that opens a TLS
// connection to zepd, asks one question (the transport kind) and leaves.
// Built by bench/remote.sh:  tls_floor PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) return 1;
  // Header: "ZEPF", version 1, kind 1 (transport kind), no payload.
  const unsigned char ask[12] = {'Z', 'E', 'P', 'F', 1, 0, 1, 0, 0, 0, 0, 0};
  if (SSL_write(ssl, ask, sizeof ask) != sizeof ask) return 1;
  unsigned char reply[64];
  int have = 0;
  while (have < 20) {  // 12 header bytes and two 32-bit fields
    int n = SSL_read(ssl, reply + have, static_cast<int>(sizeof reply) - have);
    if (n <= 0) return 1;
    have += n;
  }
  const unsigned char bye[12] = {'Z', 'E', 'P', 'F', 1, 0, 0x0b, 0, 0, 0, 0, 0};
  SSL_write(ssl, bye, sizeof bye);
  std::printf("kind %d\n", reply[16]);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  close(fd);
  return 0;
}
