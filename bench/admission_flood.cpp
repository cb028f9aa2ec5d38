// SPDX-License-Identifier: Apache-2.0
// Connections that never log in, held open against zepd for a while: a
// third plain TCP that never send a byte, a third that trickle a byte of a
// TLS record now and then, a third that finish the TLS handshake and then
// say nothing. Each comes from one of ADDRESSES loopback sources
// (127.0.3.1 up) and is made again soon after zepd closes it. Prints
// "ready" once every connection has been made once, and a summary at the
// end.
//
//   admission_flood PORT CONNECTIONS ADDRESSES SECONDS
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { idle, trickle, tls };

struct Slot {
  Kind kind = Kind::idle;
  std::string source;
  int fd = -1;
  SSL* ssl = nullptr;
  bool handshaken = false;
  bool wantWrite = true;  // the handshake waits to send
  bool made = false;
  Clock::time_point next;  // the next byte of a trickle, or the next connect
};

struct Counts {
  long connects = 0, failedConnects = 0, closedByServer = 0;
};

void drop(Slot& slot) {
  if (slot.ssl != nullptr) SSL_free(slot.ssl);
  slot.ssl = nullptr;
  if (slot.fd >= 0) close(slot.fd);
  slot.fd = -1;
  slot.handshaken = false;
  slot.wantWrite = true;
  slot.next = Clock::now() + std::chrono::milliseconds(20);
}

bool open(Slot& slot, int port, SSL_CTX* ctx, Counts& counts) {
  slot.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, slot.source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (slot.fd < 0 || bind(slot.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      (connect(slot.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ++counts.failedConnects;
    drop(slot);
    return false;
  }
  ++counts.connects;
  slot.made = true;
  slot.next = Clock::now() + std::chrono::seconds(1);
  if (slot.kind == Kind::tls) {
    slot.ssl = SSL_new(ctx);
    SSL_set_fd(slot.ssl, slot.fd);
    SSL_set_connect_state(slot.ssl);
  }
  return true;
}

// Drives the slot on a poll event; false when zepd closed it.
bool step(Slot& slot, short revents) {
  char buf[4096];
  if (slot.kind == Kind::tls) {
    if (!slot.handshaken) {
      const int n = SSL_do_handshake(slot.ssl);
      if (n == 1) {
        slot.handshaken = true;
      } else {
        const int error = SSL_get_error(slot.ssl, n);
        slot.wantWrite = error == SSL_ERROR_WANT_WRITE;
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
      }
    }
    for (;;) {
      const int n = SSL_read(slot.ssl, buf, sizeof buf);
      if (n > 0) continue;
      return SSL_get_error(slot.ssl, n) == SSL_ERROR_WANT_READ;
    }
  }
  if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
  const ssize_t n = recv(slot.fd, buf, sizeof buf, 0);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: admission_flood PORT CONNECTIONS ADDRESSES SECONDS\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const int port = std::atoi(argv[1]), connections = std::atoi(argv[2]), addresses = std::atoi(argv[3]);
  const auto until = Clock::now() + std::chrono::seconds(std::atoi(argv[4]));
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  std::vector<Slot> slots(static_cast<size_t>(connections));
  for (int i = 0; i < connections; ++i) {
    slots[i].kind = static_cast<Kind>(i % 3);
    slots[i].source = "127.0.3." + std::to_string(1 + i % addresses);
  }
  Counts counts;
  bool ready = false;
  while (Clock::now() < until) {
    const auto now = Clock::now();
    std::vector<pollfd> fds;
    std::vector<Slot*> owners;
    bool all = true;
    for (Slot& slot : slots) {
      if (slot.fd < 0 && now >= slot.next) open(slot, port, ctx, counts);
      all = all && slot.made;
      if (slot.fd < 0) continue;
      if (slot.kind == Kind::trickle && now >= slot.next) {
        const char byte = 0x16;  // the start of a handshake record, and no more
        if (send(slot.fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno != EAGAIN) {
          ++counts.closedByServer;
          drop(slot);
          continue;
        }
        slot.next = now + std::chrono::seconds(1);
      }
      short events = POLLIN;
      if (slot.kind == Kind::tls && !slot.handshaken && slot.wantWrite) events |= POLLOUT;
      fds.push_back({slot.fd, events, 0});
      owners.push_back(&slot);
    }
    if (all && !ready) {
      ready = true;
      std::printf("ready\n");
      std::fflush(stdout);
    }
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      if (!step(*owners[i], fds[i].revents)) {
        ++counts.closedByServer;
        drop(*owners[i]);
      }
    }
  }
  for (Slot& slot : slots) drop(slot);
  SSL_CTX_free(ctx);
  std::printf("connects=%ld failed_connects=%ld closed_by_server=%ld\n", counts.connects, counts.failedConnects,
              counts.closedByServer);
  return 0;
}
