// zepd serve: the emulated card of a state directory, served over TLS to
// the controller library's remote transport. One thread per connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "emulator/card.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/emu_card_port.h"
#include "zepd/remote/remote_commands.h"
#include "zepd/remote/serve_context.h"
#include "zepd/remote/serve_log.h"
#include "zepd/remote/server_identity.h"
#include "zepd/remote/session_rows.h"
#include "zepd/remote/worker_threads.h"

namespace zep::zepd {
namespace {

constexpr int kMaxConnections = 256;

std::atomic<int>* g_stop = nullptr;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

void onSignal(int) {
  if (g_stop != nullptr) *g_stop = 1;
}

struct ServeOptions {
  std::string state;
  std::string listen = "127.0.0.1:5869";
  std::string portFile;
  ServeSettings settings;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "zepd serve: %s\n"
               "usage: zepd serve --state DIR [--listen ADDR:PORT] [--port-file FILE]\n"
               "                  [--lockout-failures N] [--lockout-seconds S] [--idle-timeout S]\n"
               "                  [--transfer-timeout S]\n",
               why);
  return 2;
}

bool positive(const char* text, int& out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value > 86400 * 365) return false;
  out = static_cast<int>(value);
  return true;
}

// Options as a table: each takes one value.
bool parse(int argc, char** argv, ServeOptions& o, std::string& error) {
  int idleSeconds = o.settings.idleMs / 1000;
  int transferSeconds = o.settings.transferMs / 1000;
  struct Row {
    const char* name;
    std::function<bool(const char*)> apply;
  };
  const Row rows[] = {
      {"--state", [&](const char* v) { o.state = v; return true; }},
      {"--listen", [&](const char* v) { o.listen = v; return true; }},
      {"--port-file", [&](const char* v) { o.portFile = v; return true; }},
      {"--lockout-failures", [&](const char* v) { return positive(v, o.settings.lockoutFailures); }},
      {"--lockout-seconds", [&](const char* v) { return positive(v, o.settings.lockoutSeconds); }},
      {"--idle-timeout", [&](const char* v) { return positive(v, idleSeconds); }},
      {"--transfer-timeout", [&](const char* v) { return positive(v, transferSeconds); }},
  };
  for (int i = 1; i < argc; ++i) {
    const Row* row = nullptr;
    for (const Row& r : rows)
      if (std::strcmp(argv[i], r.name) == 0) row = &r;
    if (row == nullptr) {
      error = std::string("unknown option ") + argv[i];
      return false;
    }
    if (i + 1 >= argc || !row->apply(argv[++i])) {
      error = std::string("bad or missing value for ") + row->name;
      return false;
    }
  }
  o.settings.idleMs = idleSeconds * 1000;
  o.settings.transferMs = static_cast<int>(std::min<long long>(transferSeconds * 1000LL, INT_MAX));
  if (o.state.empty()) {
    error = "--state is required";
    return false;
  }
  return true;
}

// "host:port", "[v6]:port" or ":port"; the socket listening there.
int listenOn(const std::string& where, std::string& error) {
  std::string host = where, port;
  if (auto colon = where.rfind(':'); colon != std::string::npos) {
    host = where.substr(0, colon);
    port = where.substr(colon + 1);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port.empty()) port = "5869";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  if (int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list); rc != 0) {
    error = "cannot resolve " + where + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 128) != 0) {
      error = "cannot listen on " + where + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  return fd;
}

std::string peerName(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

int boundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// Accepts one waiting connection and hands it to a thread; false when none
// is waiting.
bool acceptOne(int listener, ServeContext& context, WorkerThreads& threads) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  int fd = accept4(listener, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return errno == EINTR || errno == ECONNABORTED;
  int one = 1;  // replies are small frames: no Nagle wait
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string peer = peerName(addr);
  if (!threads.start([&context, fd, peer] { serveConnection(context, fd, peer); })) {
    logLine(peer + " refused: no thread free to serve it (at most " + std::to_string(kMaxConnections) +
            " connections at once)");
    close(fd);
  }
  return true;
}

void acceptLoop(int listener, ServeContext& context, WorkerThreads& threads) {
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  while (!context.stop) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    // Everything waiting, before the next poll: under load the queue of
    // connections is emptied in one go.
    while (!context.stop && acceptOne(listener, context, threads)) {
    }
  }
}

// The port, readable by all and writable by us alone whatever the umask.
void writePortFile(const std::string& path, int port) {
  zep::common::Replacement::Options options;
  options.mode = 0644;
  options.keepExistingMode = false;
  std::optional<zep::common::Replacement> file = zep::common::Replacement::begin(path, options);
  const bool written = file && fchmod(file->fd(), 0644) == 0 && file->write(std::to_string(port) + "\n") &&
                       file->commit();
  if (!written) logLine("cannot write the port file " + path);
}

}  // namespace

int serveCommand(int argc, char** argv) {
  ServeOptions options;
  std::string error;
  if (!parse(argc, argv, options, error)) return usage(error.c_str());
  if (!emu::Card::exists(options.state)) {
    std::fprintf(stderr, "zepd serve: no card in %s (create one with zepd init)\n", options.state.c_str());
    return 1;
  }
  std::unique_ptr<emu::Card> card;
  if (int rc = emu::Card::open(options.state, card); rc != 0) {
    std::fprintf(stderr, "zepd serve: cannot open the card in %s (status %d)\n", options.state.c_str(), rc);
    return 1;
  }
  std::unique_ptr<CardDb> db = CardDb::open(options.state);
  std::string reason;
  if (!db || !ensureServerIdentity(options.state, reason)) {
    std::fprintf(stderr, "zepd serve: %s\n", db ? reason.c_str() : "cannot open the card's database");
    return 1;
  }
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tls(serverContext(options.state, reason), SSL_CTX_free);
  if (!tls) {
    std::fprintf(stderr, "zepd serve: %s\n", reason.c_str());
    return 1;
  }
  int listener = listenOn(options.listen, error);
  if (listener < 0) {
    std::fprintf(stderr, "zepd serve: %s\n", error.c_str());
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  const int kind = offeredTransportKind(options.state, card->transportKind());
  std::unique_ptr<CardPort> port = emulatedCardPort(*card, *db, kind);
  std::unique_ptr<UserDirectory> users = cardUsers(*db);
  ServeContext context(*port, *users, tls.get(), options.settings, sessionRowsPublisher(*db), sessionRowsSync(*db));
  // While zepd serves the card, its session table is the list of the
  // sessions zepd holds; rows from before (or from a zepd that died) go.
  db->run([](emu::Database& d) { d.run("DELETE FROM sessions"); });
  g_stop = &context.stop;
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const int bound = boundPort(listener);
  if (!options.portFile.empty()) writePortFile(options.portFile, bound);
  logLine("serving " + options.state + " on port " + std::to_string(bound) + ", transport kind " +
          std::to_string(kind));
  WorkerThreads threads(kMaxConnections);
  acceptLoop(listener, context, threads);
  close(listener);
  logLine("stopping: finishing open requests");
  threads.waitAll();
  g_stop = nullptr;
  logLine("stopped");
  return 0;
}

}  // namespace zep::zepd
