// SPDX-License-Identifier: Apache-2.0
// zepd serve --fleet DIR: every card of a fleet from one process. Each card
// has its own listener at its own address; one epoll thread watches them
// all and hands a card's connections to that card's acceptor, which serves
// them exactly as zepd serve does one card (serve_connection.cpp), on
// threads shared by the fleet. A card's database, its identity and its
// serving state are opened at its first connection and closed when it has
// been idle a while, with at most --max-open cards open at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/safe_file.h"
#include "emulator/card.h"
#include "emulator/session_store.h"
#include "proto/frame_stream.h"
#include "zep/libzep.h"
#include "zepd/fleet/fleet_control.h"
#include "zepd/fleet/fleet_layout.h"
#include "zepd/fleet/fleet_serve.h"
#include "zepd/remote/acceptor.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/emu_card_port.h"
#include "zepd/remote/listen.h"
#include "zepd/remote/remote_commands.h"
#include "zepd/remote/serve_log.h"
#include "zepd/remote/server_identity.h"
#include "zepd/remote/session_rows.h"

namespace zep::zepd::fleet {
namespace {

std::atomic<int> g_stop{0};
void onSignal(int) { g_stop = 1; }

// Descriptors a card takes beyond its listener while open: its databases
// (the card, zepd's writer and reader, the identity's), with their -wal and
// -shm files.
constexpr rlim_t kPerOpenCard = 12;
constexpr rlim_t kSpare = 256;

// What an open card holds; gone when the card is closed. Members go in the
// reverse order: the acceptor first, the card's database last.
struct OpenCard {
  std::unique_ptr<emu::Card> card;
  std::unique_ptr<CardDb> db;
  std::unique_ptr<CardPort> port;
  std::unique_ptr<UserDirectory> users;
  CardIdentity identity;
  std::unique_ptr<ServeContext> context;
  std::unique_ptr<Acceptor> acceptor;
};

struct ServedCard {
  FleetCard card;
  std::string stateDir;
  std::uint64_t key = 0;  // its address and port
  int listener = -1;      // -1 while the card is down
  NetworkShape shape;
  std::unique_ptr<OpenCard> open;
  std::int64_t lastUseMs = 0;
};

// Closes cards on a thread of its own: a card's databases commit and
// checkpoint as they close, which the thread that accepts must not wait for.
class Closer {
 public:
  Closer() : thread_([this] { run(); }) {}
  ~Closer() {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void close(std::unique_ptr<OpenCard> card) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(card));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quitting_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::unique_ptr<OpenCard> card = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      card.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<OpenCard>> queue_;
  bool quitting_ = false;
  std::thread thread_;
};

std::uint64_t addressKey(std::uint32_t address, int port) {
  return (static_cast<std::uint64_t>(address) << 16) | static_cast<std::uint16_t>(port);
}

class FleetServer {
 public:
  FleetServer(const FleetServeOptions& options, std::vector<FleetCard> cards)
      : options_(options),
        guard_(options.settings.lockoutFailures, options.settings.lockoutSeconds),
        threads_(options.maxThreads) {
    cards_.reserve(cards.size());
    for (FleetCard& c : cards) {
      auto served = std::make_unique<ServedCard>();
      served->stateDir = cardDir(options.dir, c);
      served->card = std::move(c);
      in_addr a{};
      inet_pton(AF_INET, served->card.address.c_str(), &a);
      served->key = addressKey(ntohl(a.s_addr), served->card.port);
      byAddress_[served->key] = cards_.size();
      cards_.push_back(std::move(served));
    }
  }

  bool start(std::string& error);
  void run();
  void finish();

 private:
  static int pickIdentity(SSL* ssl, void* self) { return static_cast<FleetServer*>(self)->present(ssl); }
  int present(SSL* ssl);
  bool listen(ServedCard& card, std::string& error);
  void takeDown(ServedCard& card);
  OpenCard* ensureOpen(ServedCard& card);
  std::unique_ptr<OpenCard> openCard(ServedCard& card);
  bool makeRoom();
  void closeIdle();
  void applyControl();
  void onReadable(ServedCard& card);

  const FleetServeOptions options_;
  std::vector<std::unique_ptr<ServedCard>> cards_;
  std::unordered_map<std::uint64_t, std::size_t> byAddress_;
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tls_{nullptr, SSL_CTX_free};
  LoginGuard guard_;
  WorkerThreads threads_;
  Closer closer_;  // goes before the threads and the guard the cards use
  int epoll_ = -1;
  int openCount_ = 0;
  std::mutex openMutex_;  // card.open, read by handshakes on the serving threads
  struct timespec controlStamp_ {};
  ino_t controlInode_ = 0;
  std::int64_t lastIdleSweepMs_ = 0;
  std::int64_t lastFullLogMs_ = 0;
};

// The card the client connected to, by the connection's own address.
int FleetServer::present(SSL* ssl) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(SSL_get_fd(ssl), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.ss_family != AF_INET)
    return 0;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&local);
  auto found = byAddress_.find(addressKey(ntohl(in->sin_addr.s_addr), ntohs(in->sin_port)));
  if (found == byAddress_.end()) return 0;
  std::lock_guard lock(openMutex_);
  // Open while it has a connection in hand: this one.
  OpenCard* open = cards_[found->second]->open.get();
  return open != nullptr ? presentIdentity(*open->identity, ssl) : 0;
}

bool FleetServer::listen(ServedCard& card, std::string& error) {
  const int fd = listenOn(card.card.address + ":" + std::to_string(card.card.port), error);
  if (fd < 0) return false;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = card.key;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    error = "cannot watch " + card.card.address + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  card.listener = fd;
  return true;
}

// Connection refused from now on; what it serves is told to stop and the
// card closes once that has ended.
void FleetServer::takeDown(ServedCard& card) {
  if (card.listener < 0) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, card.listener, nullptr);
  close(card.listener);
  card.listener = -1;
  if (card.open) {
    card.open->context->stop = 1;
    card.open->context->admission.stopAll();
  }
  logLine("card " + card.card.name + " at " + hostWord(card.card) + " taken down");
}

std::unique_ptr<OpenCard> FleetServer::openCard(ServedCard& served) {
  auto open = std::make_unique<OpenCard>();
  if (emu::Card::open(served.stateDir, open->card) != ZEP_ST_OK) return nullptr;
  open->db = CardDb::open(served.stateDir);
  if (!open->db) return nullptr;
  const int kind = offeredTransportKind(served.stateDir, open->card->transportKind());
  open->port = emulatedCardPort(*open->card, *open->db, kind);
  open->users = cardUsers(*open->db);
  open->identity = cardIdentity(served.stateDir);
  // While the card is open its session table lists the sessions zepd holds.
  // Posted, not waited for: the accepting thread does not wait on a commit,
  // and what the card's sessions write later is committed after it.
  open->db->post([](emu::Database& d) { emu::sessions::clearSessions(d); });
  open->context = std::make_unique<ServeContext>(*open->port, *open->users, tls_.get(), options_.settings, guard_,
                                                 sessionRowsPublisher(*open->db), sessionRowsSync(*open->db));
  open->context->shape = &served.shape;
  open->acceptor = std::make_unique<Acceptor>(served.listener, *open->context, threads_);
  return open;
}

// Closes the card idle longest, when one is idle at all.
bool FleetServer::makeRoom() {
  ServedCard* oldest = nullptr;
  for (auto& c : cards_)
    if (c->open && c->open->acceptor->busy() == 0 && (oldest == nullptr || c->lastUseMs < oldest->lastUseMs))
      oldest = c.get();
  if (oldest == nullptr) return false;
  std::lock_guard lock(openMutex_);
  closer_.close(std::move(oldest->open));
  --openCount_;
  return true;
}

OpenCard* FleetServer::ensureOpen(ServedCard& card) {
  if (card.open && card.open->context->stop) {
    // Taken down and up again: the old state goes once its connections have.
    if (card.open->acceptor->busy() != 0) return nullptr;
    std::lock_guard lock(openMutex_);
    closer_.close(std::move(card.open));
    --openCount_;
  }
  if (card.open) return card.open.get();
  if (openCount_ >= options_.maxOpen && !makeRoom()) return nullptr;
  std::unique_ptr<OpenCard> open = openCard(card);
  if (!open) {
    logLine("cannot open the card " + card.card.name + " in " + card.stateDir);
    return nullptr;
  }
  std::lock_guard lock(openMutex_);
  card.open = std::move(open);
  ++openCount_;
  return card.open.get();
}

void FleetServer::onReadable(ServedCard& card) {
  card.lastUseMs = proto::nowMs();
  OpenCard* open = ensureOpen(card);
  if (open == nullptr) {
    // Every open card is busy (or this one cannot be opened): the client is
    // turned away rather than left waiting in the queue.
    if (card.lastUseMs - lastFullLogMs_ > 10000) {
      logLine("refusing connections to " + card.card.name + ": " + std::to_string(openCount_) +
              " cards open and busy (--max-open)");
      lastFullLogMs_ = card.lastUseMs;
    }
    while (true) {
      const int fd = accept4(card.listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      close(fd);
    }
    return;
  }
  if (!open->acceptor->acceptWaiting()) {
    // Out of descriptors: the acceptor pauses; so does the loop, briefly.
    poll(nullptr, 0, 20);
  }
}

void FleetServer::closeIdle() {
  const std::int64_t now = proto::nowMs();
  if (now - lastIdleSweepMs_ < 1000) return;
  lastIdleSweepMs_ = now;
  for (auto& c : cards_) {
    if (!c->open || c->open->acceptor->busy() != 0) continue;
    if (now - c->lastUseMs < options_.idleCloseMs && !c->open->context->stop) continue;
    std::lock_guard lock(openMutex_);
    closer_.close(std::move(c->open));
    --openCount_;
  }
}

// The control file again when it changed: cards down or up, and their network.
void FleetServer::applyControl() {
  struct stat st {};
  const std::string path = controlPath(options_.dir);
  const bool there = ::stat(path.c_str(), &st) == 0;
  const struct timespec stamp = there ? st.st_mtim : timespec{};
  const ino_t inode = there ? st.st_ino : 0;
  if (stamp.tv_sec == controlStamp_.tv_sec && stamp.tv_nsec == controlStamp_.tv_nsec && inode == controlInode_) return;
  controlStamp_ = stamp;
  controlInode_ = inode;
  const ControlTable table = readControl(options_.dir);
  const NetworkDefaults& base = options_.network;
  int down = 0;
  for (auto& c : cards_) {
    auto row = table.find(c->card.name);
    const CardControl control = row != table.end() ? row->second : CardControl{};
    c->shape.latencyMs = control.latencyMs.value_or(base.latencyMs);
    c->shape.jitterMs = control.jitterMs.value_or(base.jitterMs);
    c->shape.dropPerMillion = control.dropPerMillion.value_or(base.dropPerMillion);
    c->shape.bytesPerSecond = control.bytesPerSecond.value_or(base.bytesPerSecond);
    if (control.down) {
      ++down;
      takeDown(*c);
    } else if (c->listener < 0) {
      std::string error;
      if (listen(*c, error))
        logLine("card " + c->card.name + " at " + hostWord(c->card) + " up again");
      else
        logLine("card " + c->card.name + ": " + error);
    }
  }
  logLine("control: " + std::to_string(table.size()) + " cards set apart, " + std::to_string(down) + " down");
}

// Soft limit up to the hard one, and enough for every listener.
bool raiseDescriptorLimit(std::size_t cards, int maxOpen, std::string& error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t needed = cards + static_cast<rlim_t>(maxOpen) * kPerOpenCard + kSpare;
  if (limit.rlim_cur < cards + kSpare) {
    error = "a fleet of " + std::to_string(cards) + " cards needs at least " + std::to_string(cards + kSpare) +
            " descriptors (RLIMIT_NOFILE is " + std::to_string(limit.rlim_cur) + "; raise it with ulimit -n)";
    return false;
  }
  if (limit.rlim_cur < needed) {
    logLine("note: RLIMIT_NOFILE is " + std::to_string(limit.rlim_cur) + ", " + std::to_string(needed) +
            " would serve every card open at once with room for connections");
  }
  return true;
}

bool FleetServer::start(std::string& error) {
  if (!raiseDescriptorLimit(cards_.size(), options_.maxOpen, error)) return false;
  std::string reason;
  tls_.reset(sharedServerContext(pickIdentity, this, reason));
  if (!tls_) {
    error = reason;
    return false;
  }
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) {
    error = std::string("epoll: ") + std::strerror(errno);
    return false;
  }
  const ControlTable table = readControl(options_.dir);
  for (auto& c : cards_) {
    auto row = table.find(c->card.name);
    if (row != table.end() && row->second.down) continue;  // applyControl sets the rest
    if (!listen(*c, error)) return false;
  }
  applyControl();
  return true;
}

void FleetServer::run() {
  std::vector<epoll_event> events(1024);
  while (!g_stop) {
    const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 200);
    for (int i = 0; i < n && !g_stop; ++i) {
      auto found = byAddress_.find(events[static_cast<std::size_t>(i)].data.u64);
      if (found == byAddress_.end()) continue;
      ServedCard& card = *cards_[found->second];
      if (card.listener >= 0) onReadable(card);
    }
    applyControl();
    closeIdle();
  }
}

void FleetServer::finish() {
  for (auto& c : cards_) {
    if (c->listener >= 0) close(c->listener);
    c->listener = -1;
    if (c->open) {
      c->open->context->stop = 1;
      c->open->context->admission.stopAll();
    }
  }
  threads_.waitAll();
  std::lock_guard lock(openMutex_);
  for (auto& c : cards_) c->open.reset();
  if (epoll_ >= 0) close(epoll_);
}

void writeServing(const std::string& dir) {
  zep::common::Replacement::Options options;
  options.mode = 0600;
  options.keepExistingMode = false;
  if (!zep::common::replaceFile(servingPath(dir), "pid " + std::to_string(getpid()) + "\n", options)) {
    std::fprintf(stderr, "zepd: cannot write %s: %s (the fleet verbs will not find this server)\n",
                 servingPath(dir).c_str(), std::strerror(errno));
  }
}

}  // namespace

int serveFleet(const FleetServeOptions& options) {
  std::string error;
  std::optional<std::vector<FleetCard>> cards = readCards(options.dir, error);
  if (!cards) {
    std::fprintf(stderr, "zepd serve: %s\n", error.c_str());
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  const std::int64_t began = proto::nowMs();
  const std::size_t count = cards->size();
  FleetServer server(options, std::move(*cards));
  if (!server.start(error)) {
    std::fprintf(stderr, "zepd serve: %s\n", error.c_str());
    server.finish();
    return 1;
  }
  writeServing(options.dir);
  logLine("serving the fleet in " + options.dir + ": " + std::to_string(count) + " cards, listening after " +
          std::to_string(proto::nowMs() - began) + " ms");
  server.run();
  logLine("stopping: finishing open requests");
  server.finish();
  ::unlink(servingPath(options.dir).c_str());
  logLine("stopped");
  return 0;
}

}  // namespace zep::zepd::fleet
