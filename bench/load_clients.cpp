// Load on zepd: CLIENTS threads, each running SESSIONS whole sessions one
// after another, as a remote "zepctl getsysinfo" makes them: TLS connect,
// transport kind, login, one firmware command, goodbye. Prints sessions per
// second and the session latency percentiles. With REQUESTS, each session is
// a long-lived one that sends that many commands after its login, and a
// line gives the percentiles of those single requests. A line of the
// session's steps (connect with the TLS handshake, transport kind, login,
// the commands) gives each step's p50/p99.
//
//   load_clients PORT CERTIFICATE_FILE USER PASSWORD_FILE CLIENTS SESSIONS [REQUESTS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_tls.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace proto = zep::proto;

struct Target {
  SSL_CTX *ctx;
  int port;
  std::string user, password;
};

bool getsysinfo(zep::bench::Client &client, std::string &error) {
  proto::Frame reply;
  if (!client.call(proto::kCommand, proto::encode(proto::CommandRequest{3, 4096, "getsysinfo"}), reply, error)) {
    return false;
  }
  auto answer = proto::decode<proto::CommandReply>(reply.payload);
  if (!answer || answer->status != 0) {
    error = "command failed";
    return false;
  }
  return true;
}

// The steps of a whole session, timed one by one.
enum Phase { kConnect, kKind, kLogin, kCommand, kPhases };
constexpr const char *kPhaseNames[kPhases] = {"connect_tls", "kind", "login", "command"};
using PhaseTimes = std::vector<double>[kPhases];

double msSince(Clock::time_point &mark) {
  const auto now = Clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
  mark = now;
  return ms;
}

// One session of `requests` commands (1 when 0), each timed into `times`
// when it is given, its steps into `phases`; false when any step fails.
bool session(const Target &target, std::string &error, int requests, std::vector<double> *times,
             PhaseTimes &phases) {
  zep::bench::Client client;
  proto::Frame reply;
  auto mark = Clock::now();
  if (!client.connect(target.ctx, target.port, error)) return false;
  phases[kConnect].push_back(msSince(mark));
  if (!client.call(proto::kTransportKind, {}, reply, error)) return false;
  phases[kKind].push_back(msSince(mark));
  if (!client.call(proto::kLogin, proto::encode(proto::LoginRequest{3, target.user, target.password}), reply, error)) {
    return false;
  }
  phases[kLogin].push_back(msSince(mark));
  auto login = proto::decode<proto::LoginReply>(reply.payload);
  if (!login || login->status != 0) {
    error = "login refused: " + (login ? login->text : std::string("bad reply"));
    return false;
  }
  for (int r = 0; r < std::max(1, requests); ++r) {
    const auto begin = Clock::now();
    if (!getsysinfo(client, error)) return false;
    if (times != nullptr) times->push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  phases[kCommand].push_back(msSince(mark));
  client.bye();
  return true;
}

double percentile(const std::vector<double> &sorted, double p) {
  if (sorted.empty()) return 0;
  auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 7 && argc != 8) {
    std::fputs("usage: load_clients PORT CERTIFICATE_FILE USER PASSWORD_FILE CLIENTS SESSIONS [REQUESTS]\n", stderr);
    return 2;
  }
  zep::bench::TlsContext ctx = zep::bench::clientContext(argv[2]);
  std::string password;
  std::ifstream(argv[4]) >> password;
  if (!ctx || password.empty()) {
    std::fputs("load_clients: cannot use the certificate or the password file\n", stderr);
    return 1;
  }
  const Target target{ctx.get(), std::atoi(argv[1]), argv[3], password};
  const int clients = std::max(1, std::atoi(argv[5]));
  const int sessions = std::max(1, std::atoi(argv[6]));
  const int requests = argc == 8 ? std::max(1, std::atoi(argv[7])) : 0;

  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::vector<double>> requestTimes(static_cast<std::size_t>(clients));
  std::vector<PhaseTimes> phaseTimes(static_cast<std::size_t>(clients));
  std::atomic<int> failures{0};
  std::atomic<bool> reported{false};
  const auto start = Clock::now();
  {
    std::vector<std::jthread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        auto &mine = latencies[static_cast<std::size_t>(c)];
        auto *times = requests > 0 ? &requestTimes[static_cast<std::size_t>(c)] : nullptr;
        for (int s = 0; s < sessions; ++s) {
          const auto begin = Clock::now();
          std::string error;
          if (!session(target, error, requests, times, phaseTimes[static_cast<std::size_t>(c)])) {
            ++failures;
            if (!reported.exchange(true)) std::fprintf(stderr, "load_clients: %s\n", error.c_str());
            continue;
          }
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
      });
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto gathered = [](const std::vector<std::vector<double>> &each) {
    std::vector<double> all;
    for (const auto &l : each) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<double> all = gathered(latencies);
  std::printf("clients=%d sessions=%zu failures=%d seconds=%.3f rate=%.1f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n",
              clients, all.size(), failures.load(), seconds, static_cast<double>(all.size()) / seconds,
              percentile(all, 0.50), percentile(all, 0.99), all.empty() ? 0.0 : all.back());
  std::printf("steps p50/p99 ms:");
  for (int p = 0; p < kPhases; ++p) {
    std::vector<std::vector<double>> step;
    for (auto &times : phaseTimes) step.push_back(times[p]);
    const std::vector<double> sorted = gathered(step);
    std::printf(" %s=%.2f/%.2f", kPhaseNames[p], percentile(sorted, 0.50), percentile(sorted, 0.99));
  }
  std::printf("\n");
  if (requests > 0) {
    const std::vector<double> each = gathered(requestTimes);
    std::printf("requests_per_session=%d requests=%zu req_p50_ms=%.2f req_p99_ms=%.2f req_max_ms=%.2f\n", requests,
                each.size(), percentile(each, 0.50), percentile(each, 0.99), each.empty() ? 0.0 : each.back());
  }
  return failures.load() == 0 ? 0 : 1;
}
