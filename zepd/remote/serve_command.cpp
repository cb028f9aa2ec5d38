// SPDX-License-Identifier: Apache-2.0
// zepd serve: the emulated card of a state directory, served over TLS to
// the controller library's remote transport. One thread per connection;
// what may connect is the admission's to say (admission.h).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "emulator/card.h"
#include "emulator/session_store.h"
#include "proto/frame_stream.h"
#include "zep/libzep.h"
#include "zepd/command_line.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/emu_card_port.h"
#include "zepd/remote/refusal.h"
#include "zepd/remote/refusal_log.h"
#include "zepd/remote/remote_commands.h"
#include "zepd/remote/serve_context.h"
#include "zepd/remote/serve_log.h"
#include "zepd/remote/server_identity.h"
#include "zepd/remote/session_rows.h"
#include "zepd/remote/worker_threads.h"

namespace zep::zepd {
namespace {

constexpr int kBacklog = 1024;  // a burst of connects waits here, not in SYN retries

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

// The host and port of "host:port", "[v6]:port" or ":port" (port 5869 when
// none is given); false when the port is not a number from 0 to 65535.
bool splitListen(const std::string& where, std::string& host, std::string& port) {
  host = where;
  port.clear();
  if (auto colon = where.rfind(':'); colon != std::string::npos && where.find(']', colon) == std::string::npos) {
    host = where.substr(0, colon);
    port = where.substr(colon + 1);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port.empty()) port = "5869";
  return parseNumberIn(port, 0, 65535, 10).has_value();
}

// A whole number of the option's range, into a setting or an admission
// limit; seconds are kept as milliseconds, computed in 64 bits, and the
// ranges keep every result within an int.
struct NumberOption {
  const char* name;
  long low, high;
  int ServeSettings::*setting;
  int AdmissionLimits::*limit;
  bool seconds;  // given in seconds, kept in milliseconds
};

constexpr long kWeek = 7L * 86400, kYear = 365L * 86400, kHour = 3600;
static_assert(kWeek * 1000 <= 2147483647L && kHour * 1000 <= 2147483647L);
constexpr NumberOption kNumberOptions[] = {
    {"--lockout-failures", 1, 1'000'000, &ServeSettings::lockoutFailures, nullptr, false},
    {"--lockout-seconds", 1, kYear, &ServeSettings::lockoutSeconds, nullptr, false},
    {"--idle-timeout", 1, kWeek, &ServeSettings::idleMs, nullptr, true},
    {"--login-timeout", 1, kHour, &ServeSettings::loginMs, nullptr, true},
    {"--transfer-timeout", 1, kWeek, &ServeSettings::transferMs, nullptr, true},
    {"--max-pending", 1, 65536, nullptr, &AdmissionLimits::pending, false},
    {"--max-per-address", 1, 65536, nullptr, &AdmissionLimits::perAddress, false},
};

bool applyNumber(const NumberOption& option, const char* text, ServeSettings& settings) {
  const std::optional<long> value = parseNumberIn(text, option.low, option.high, 10);
  if (!value) return false;
  const std::int64_t stored = option.seconds ? static_cast<std::int64_t>(*value) * 1000 : *value;
  if (option.setting != nullptr) settings.*option.setting = static_cast<int>(stored);
  else settings.admission.*option.limit = static_cast<int>(stored);
  return true;
}

constexpr char kServeUsage[] =
    "usage: zepd serve --state DIR [--listen ADDR:PORT] [--port-file FILE]\n"
    "                  [--lockout-failures N] [--lockout-seconds S] [--idle-timeout S]\n"
    "                  [--transfer-timeout S] [--login-timeout S] [--max-pending N]\n"
    "                  [--max-per-address N]\n";

std::vector<OptionRow> serveOptions() {
  std::vector<OptionRow> known{{"--state", true}, {"--listen", true}, {"--port-file", true}};
  for (const NumberOption& row : kNumberOptions) known.push_back({row.name, true});
  return known;
}

bool parse(int argc, char** argv, ServeOptions& o, bool& help, std::string& error) {
  const std::optional<OptionWords> words = scanOptions(argc, argv, serveOptions(), error);
  if (!words) return false;
  help = words->help;
  if (help) return true;
  if (!words->positional.empty()) {
    error = "unexpected word " + words->positional.front();
    return false;
  }
  for (const auto& [name, value] : words->options) {
    const NumberOption* number = nullptr;
    for (const NumberOption& row : kNumberOptions)
      if (name == row.name) number = &row;
    if (number != nullptr && !applyNumber(*number, value.c_str(), o.settings)) {
      error = "bad value for " + name + ": a whole number from " + std::to_string(number->low) + " to " +
              std::to_string(number->high) + " is needed";
      return false;
    }
    if (name == "--state") o.state = value;
    if (name == "--port-file") o.portFile = value;
    if (name == "--listen") {
      std::string host, port;
      if (!splitListen(value, host, port)) {
        error = std::string("bad value for --listen: the port must be a number from 0 to 65535");
        return false;
      }
      o.listen = value;
    }
  }
  if (o.state.empty()) {
    error = "--state is required";
    return false;
  }
  return true;
}

int usage(const char* why) {
  std::fprintf(stderr, "zepd serve: %s\n%s", why, kServeUsage);
  return 2;
}

// "host:port", "[v6]:port" or ":port"; the socket listening there.
int listenOn(const std::string& where, std::string& error) {
  std::string host, port;
  splitListen(where, host, port);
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
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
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

// How the accept loop hands out connections: a place and a thread each,
// or a short refusal; and how it rides out a lack of descriptors.
class Acceptor {
 public:
  Acceptor(int listener, ServeContext& context)
      : listener_(listener), ctx_(context),
        threads_(context.settings.admission.sessions + 2 * context.settings.admission.pending +
                 context.settings.admission.refusals),
        refusals_(logLine) {}

  void run();
  // After run(): every connection stops and its thread is joined.
  void finish() {
    ctx_.admission.stopAll();
    threads_.waitAll();
  }

 private:
  enum class Accepted { one, none, noDescriptor };
  Accepted acceptOne();
  void admit(int fd, const std::string& peer);
  void refuse(int fd, const std::string& address, const std::string& why, const std::string& text);
  void outOfDescriptors(int error);

  const int listener_;
  ServeContext& ctx_;
  WorkerThreads threads_;
  RefusalLog refusals_;
  int backoffMs_ = 0;            // while descriptors are short: the pause after a failed accept
  std::int64_t resumeAtMs_ = 0;  // and when it is over
  long failedAccepts_ = 0;       // since the lack was logged
};

void Acceptor::run() {
  fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK);
  while (!ctx_.stop) {
    refusals_.flush(proto::nowMs());
    if (const int pause = proto::msLeft(resumeAtMs_); pause > 0) {
      // No descriptor to take a connection with: wait, then try again.
      poll(nullptr, 0, std::min(pause, 200));
      continue;
    }
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    // Everything waiting, before the next poll: under load the queue of
    // connections is emptied in one go.
    Accepted got = Accepted::one;
    while (!ctx_.stop && got == Accepted::one) got = acceptOne();
  }
}

Acceptor::Accepted Acceptor::acceptOne() {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED || error == EPROTO) return Accepted::one;
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
      outOfDescriptors(error);
      return Accepted::noDescriptor;
    }
    return Accepted::none;
  }
  if (failedAccepts_ > 0) {
    logLine("accepting connections again after " + std::to_string(failedAccepts_) + " failed attempts");
    backoffMs_ = 0;
    failedAccepts_ = 0;
  }
  int one = 1;  // replies are small frames: no Nagle wait
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  admit(fd, peerName(addr));
  return Accepted::one;
}

// Logged once per lack; the pause doubles up to a second, so the loop does
// not spin on a listener that stays readable.
void Acceptor::outOfDescriptors(int error) {
  if (failedAccepts_++ == 0) {
    logLine(std::string("cannot accept connections: ") + std::strerror(error) +
            "; pausing accepts until connections close");
  }
  backoffMs_ = backoffMs_ == 0 ? 50 : std::min(backoffMs_ * 2, 1000);
  resumeAtMs_ = proto::nowMs() + backoffMs_;
}

void Acceptor::admit(int fd, const std::string& peer) {
  const std::string address = peer.substr(0, peer.rfind(':'));
  const AdmissionLimits& limits = ctx_.settings.admission;
  Admission::Verdict verdict;
  std::shared_ptr<Ticket> ticket =
      ctx_.admission.admit(address, proto::nowMs() + ctx_.settings.loginMs, verdict);
  if (verdict == Admission::Verdict::addressFull) {
    return refuse(fd, address,
                  "at most " + std::to_string(limits.perAddress) + " connections from one address not logged in",
                  "connection refused: too many connections from " + address +
                      " that have not logged in; try again later");
  }
  if (verdict == Admission::Verdict::serverFull) {
    return refuse(fd, address,
                  "at most " + std::to_string(limits.pending) + " connections not logged in",
                  "connection refused: zepd is serving as many clients as it can; try again later");
  }
  ServeContext& context = ctx_;
  if (!threads_.start([&context, fd, peer, ticket] { serveConnection(context, fd, peer, *ticket); })) {
    refusals_.note(address, "no thread free to serve it", proto::nowMs());
    close(fd);
  }
}

// Answered on a thread of its own within a short deadline, a few at a time;
// beyond those the connection is just closed.
void Acceptor::refuse(int fd, const std::string& address, const std::string& why, const std::string& text) {
  refusals_.note(address, why, proto::nowMs());
  if (!ctx_.admission.beginRefusal()) {
    close(fd);
    return;
  }
  ServeContext& context = ctx_;
  auto answer = [&context, fd, text] {
    refuseConnection(context.tls, fd, ZEP_ST_REFUSED, text, context.settings.refusalMs, &context.stop);
    context.admission.endRefusal();
  };
  if (!threads_.start(answer)) {
    context.admission.endRefusal();
    close(fd);
  }
}

// Soft limit up to the hard one: every connection takes a descriptor.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    logLine(std::string("cannot raise the descriptor limit: ") + std::strerror(errno));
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
  bool help = false;
  if (!parse(argc, argv, options, help, error)) return usage(error.c_str());
  if (help) return answerHelp(kServeUsage);
  raiseDescriptorLimit();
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
  db->run([](emu::Database& d) { emu::sessions::clearSessions(d); });
  g_stop = &context.stop;
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const int bound = boundPort(listener);
  if (!options.portFile.empty()) writePortFile(options.portFile, bound);
  logLine("serving " + options.state + " on port " + std::to_string(bound) + ", transport kind " +
          std::to_string(kind));
  Acceptor acceptor(listener, context);
  acceptor.run();
  close(listener);
  logLine("stopping: finishing open requests");
  acceptor.finish();
  g_stop = nullptr;
  logLine("stopped");
  return 0;
}

}  // namespace zep::zepd
