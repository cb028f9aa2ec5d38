// SPDX-License-Identifier: Apache-2.0
// A loopback proxy that adds a round trip: every chunk it reads is held
// half the round trip before it is passed on, each way, so a client
// through it sees a card that far away. TCP (zepctl and zepd) or UDP (the
// peers' RMCP+). One thread, poll, a queue per direction.
//
//   delay_proxy tcp|udp RTT_MS TARGET_PORT PORT_FILE
//
// Listens on 127.0.0.1 on a port the kernel picks (written to PORT_FILE)
// and forwards to 127.0.0.1:TARGET_PORT until SIGTERM. The kernel completes
// a TCP connect to the proxy at once, so the client's first chunk is held a
// round trip longer: it reaches the target when it would after a real
// connect (SYN and SYN-ACK) across the distance.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;
void onTerm(int) { g_stop = 1; }

struct Chunk {
  Clock::time_point due;
  std::string bytes;  // empty: the sender closed its side
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int listening(int type, std::string_view portFile) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = loopback(0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  if (type == SOCK_STREAM && listen(fd, 128) != 0) return -1;
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  const std::string tmp = std::string(portFile) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (f == nullptr) return -1;
  std::fprintf(f, "%d\n", ntohs(a.sin_port));
  std::fclose(f);
  std::rename(tmp.c_str(), std::string(portFile).c_str());
  return fd;
}

int msUntil(Clock::time_point due) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms + 1);
}

// One TCP connection: client <-> target, each direction its own queue.
struct Pair {
  int fd[2] = {-1, -1};         // 0: client, 1: target
  std::deque<Chunk> toward[2];  // toward[i]: what goes out on fd[i]
  bool readDone[2] = {false, false};
  bool writeDone[2] = {false, false};
  Clock::time_point opened = Clock::now();
  ~Pair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  bool finished() const { return writeDone[0] && writeDone[1]; }
};

void flush(Pair& p, Clock::time_point now) {
  for (int i = 0; i < 2; ++i) {
    while (!p.toward[i].empty() && p.toward[i].front().due <= now) {
      Chunk& c = p.toward[i].front();
      if (c.bytes.empty()) {
        shutdown(p.fd[i], SHUT_WR);
        p.writeDone[i] = true;
      } else if (!p.writeDone[i]) {
        // Blocking writes: the chunks are small and the peer reads.
        std::size_t at = 0;
        while (at < c.bytes.size()) {
          ssize_t n = send(p.fd[i], c.bytes.data() + at, c.bytes.size() - at, MSG_NOSIGNAL);
          if (n <= 0) {
            p.writeDone[i] = true;
            break;
          }
          at += static_cast<std::size_t>(n);
        }
      }
      p.toward[i].pop_front();
    }
  }
}

int runTcp(int rtt, int target, int listenFd) {
  const int half = rtt / 2;
  std::vector<std::unique_ptr<Pair>> pairs;
  char buffer[65536];
  while (!g_stop) {
    std::vector<pollfd> polled{{listenFd, POLLIN, 0}};
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    for (auto& p : pairs) {
      for (int i = 0; i < 2; ++i) {
        polled.push_back({p->fd[i], static_cast<short>(p->readDone[i] ? 0 : POLLIN), 0});
        if (!p->toward[i].empty() && p->toward[i].front().due < next) next = p->toward[i].front().due;
      }
    }
    if (poll(polled.data(), polled.size(), msUntil(next)) < 0 && errno != EINTR) return 1;
    if (polled[0].revents & POLLIN) {
      int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      int up = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a = loopback(target);
      if (client >= 0 && up >= 0 && connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(up, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto p = std::make_unique<Pair>();
        p->fd[0] = client;
        p->fd[1] = up;
        pairs.push_back(std::move(p));
      } else {
        if (client >= 0) close(client);
        if (up >= 0) close(up);
      }
    }
    const auto now = Clock::now();
    std::size_t k = 1;
    for (auto& p : pairs) {
      for (int i = 0; i < 2; ++i, ++k) {
        if (k >= polled.size() || (polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t n = recv(p->fd[i], buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        std::string bytes = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
        if (n <= 0) p->readDone[i] = true;
        // The connect's round trip holds back what the client sends first.
        const auto start = i == 0 ? std::max(now, p->opened + std::chrono::milliseconds(rtt)) : now;
        p->toward[1 - i].push_back({start + std::chrono::milliseconds(half), std::move(bytes)});
      }
    }
    for (auto& p : pairs) flush(*p, Clock::now());
    std::erase_if(pairs, [](const std::unique_ptr<Pair>& p) { return p->finished(); });
  }
  return 0;
}

// UDP: one upstream socket per client address, forgotten after a minute.
struct Flow {
  int up = -1;
  Clock::time_point last;
};

struct Datagram {
  Clock::time_point due;
  std::string bytes;
  int fd;
  sockaddr_in to;
};

int runUdp(int half, int target, int listenFd) {
  std::map<std::pair<std::uint32_t, std::uint16_t>, Flow> flows;
  std::map<int, sockaddr_in> clientOf;  // upstream socket -> client address
  std::deque<Datagram> queue;           // due times are in order: one delay for all
  char buffer[65536];
  while (!g_stop) {
    std::vector<pollfd> polled{{listenFd, POLLIN, 0}};
    for (auto& [key, flow] : flows) polled.push_back({flow.up, POLLIN, 0});
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    if (!queue.empty() && queue.front().due < next) next = queue.front().due;
    if (poll(polled.data(), polled.size(), msUntil(next)) < 0 && errno != EINTR) return 1;
    const auto now = Clock::now();
    const auto due = now + std::chrono::milliseconds(half);
    if (polled[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(listenFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n >= 0) {
        auto key = std::make_pair(from.sin_addr.s_addr, from.sin_port);
        Flow& flow = flows[key];
        if (flow.up < 0) {
          flow.up = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
          clientOf[flow.up] = from;
        }
        flow.last = now;
        queue.push_back({due, std::string(buffer, static_cast<std::size_t>(n)), flow.up, loopback(target)});
      }
    }
    for (std::size_t k = 1; k < polled.size(); ++k) {
      if ((polled[k].revents & POLLIN) == 0) continue;
      ssize_t n = recv(polled[k].fd, buffer, sizeof buffer, 0);
      if (n >= 0)
        queue.push_back({due, std::string(buffer, static_cast<std::size_t>(n)), listenFd, clientOf[polled[k].fd]});
    }
    while (!queue.empty() && queue.front().due <= Clock::now()) {
      Datagram& d = queue.front();
      sendto(d.fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&d.to), sizeof d.to);
      queue.pop_front();
    }
    for (auto it = flows.begin(); it != flows.end();) {
      if (now - it->second.last > std::chrono::minutes(1) && queue.empty()) {
        clientOf.erase(it->second.up);
        close(it->second.up);
        it = flows.erase(it);
      } else {
        ++it;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "tcp") != 0 && std::strcmp(argv[1], "udp") != 0)) {
    std::fputs("usage: delay_proxy tcp|udp RTT_MS TARGET_PORT PORT_FILE\n", stderr);
    return 2;
  }
  const bool tcp = std::strcmp(argv[1], "tcp") == 0;
  const int rtt = std::atoi(argv[2]);
  const int target = std::atoi(argv[3]);
  signal(SIGTERM, onTerm);
  signal(SIGINT, onTerm);
  signal(SIGPIPE, SIG_IGN);
  int fd = listening(tcp ? SOCK_STREAM : SOCK_DGRAM, argv[4]);
  if (fd < 0) {
    std::perror("delay_proxy");
    return 1;
  }
  return tcp ? runTcp(rtt, target, fd) : runUdp(rtt / 2, target, fd);
}
