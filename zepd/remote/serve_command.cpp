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
#include "zepd/fleet/fleet_serve.h"
#include "zepd/remote/acceptor.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/emu_card_port.h"
#include "zepd/remote/listen.h"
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

std::atomic<int>* g_stop = nullptr;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets it");

void onSignal(int) {
  if (g_stop != nullptr) *g_stop = 1;
}

struct ServeOptions {
  std::string state;
  std::string fleet;
  fleet::NetworkDefaults network;
  int maxOpen = 1024;
  std::string listen = "127.0.0.1:5869";
  std::string portFile;
  ServeSettings settings;
};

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
  if (option.setting != nullptr)
    settings.*option.setting = static_cast<int>(stored);
  else
    settings.admission.*option.limit = static_cast<int>(stored);
  return true;
}

constexpr char kServeUsage[] =
    "usage: zepd serve --state DIR [--listen ADDR:PORT] [--port-file FILE]\n"
    "                  [--lockout-failures N] [--lockout-seconds S] [--idle-timeout S]\n"
    "                  [--transfer-timeout S] [--login-timeout S] [--max-pending N]\n"
    "                  [--max-per-address N] [--latency T] [--jitter T] [--drop R] [--bandwidth B]\n"
    "       zepd serve --fleet DIR [--max-open N] [the options above but --state, --listen, --port-file]\n"
    "  T: 20ms or 1.5s, added to every reply; R: the chance (0.01 or 1%) that a reply is never\n"
    "  sent and its connection cut; B: bytes per second of file data (64K, 1M)\n";

std::vector<OptionRow> serveOptions() {
  std::vector<OptionRow> known{{"--state", true}, {"--listen", true},    {"--port-file", true},
                               {"--fleet", true}, {"--latency", true},   {"--jitter", true},
                               {"--drop", true},  {"--bandwidth", true}, {"--max-open", true}};
  for (const NumberOption& row : kNumberOptions) known.push_back({row.name, true});
  return known;
}

// The rehearsed network's options; false with the reason for a bad value.
bool applyNetwork(const std::string& name, const std::string& value, ServeOptions& o, std::string& error) {
  bool good = true;
  if (name == "--latency")
    good = fleet::parseDuration(value, o.network.latencyMs);
  else if (name == "--jitter")
    good = fleet::parseDuration(value, o.network.jitterMs);
  else if (name == "--drop")
    good = fleet::parseRate(value, o.network.dropPerMillion);
  else if (name == "--bandwidth")
    good = fleet::parseBandwidth(value, o.network.bytesPerSecond);
  else if (name == "--max-open") {
    const std::optional<long> n = parseNumberIn(value, 1, 65536, 10);
    good = n.has_value();
    if (good) o.maxOpen = static_cast<int>(*n);
  }
  if (!good) error = "bad value for " + name + " (zepd serve --help shows the forms)";
  return good;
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
    if (!applyNetwork(name, value, o, error)) return false;
    if (name == "--state") o.state = value;
    if (name == "--fleet") o.fleet = value;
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
  if (!o.fleet.empty() && (!o.state.empty() || !o.portFile.empty() || o.listen != "127.0.0.1:5869")) {
    error = "--fleet serves every card at its own address: no --state, --listen or --port-file with it";
    return false;
  }
  if (o.state.empty() && o.fleet.empty()) {
    error = "--state is required";
    return false;
  }
  return true;
}

int usage(const char* why) {
  std::fprintf(stderr, "zepd serve: %s\n%s", why, kServeUsage);
  return 2;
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
  const bool written =
      file && fchmod(file->fd(), 0644) == 0 && file->write(std::to_string(port) + "\n") && file->commit();
  if (!written) logLine("cannot write the port file " + path);
}

}  // namespace

int serveCommand(int argc, char** argv) {
  ServeOptions options;
  std::string error;
  bool help = false;
  if (!parse(argc, argv, options, help, error)) return usage(error.c_str());
  if (help) return answerHelp(kServeUsage);
  if (!options.fleet.empty()) {
    fleet::FleetServeOptions served;
    served.dir = options.fleet;
    served.settings = options.settings;
    served.network = options.network;
    served.maxOpen = options.maxOpen;
    return fleet::serveFleet(served);
  }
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
  NetworkShape shape;
  shape.latencyMs = options.network.latencyMs;
  shape.jitterMs = options.network.jitterMs;
  shape.dropPerMillion = options.network.dropPerMillion;
  shape.bytesPerSecond = options.network.bytesPerSecond;
  if (shape.shaped()) context.shape = &shape;
  // While zepd serves the card, its session table is the list of the
  // sessions zepd holds; rows from before (or from a zepd that died) go.
  db->run([](emu::Database& d) { emu::sessions::clearSessions(d); });
  g_stop = &context.stop;
  struct sigaction action {};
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
