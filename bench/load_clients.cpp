// SPDX-License-Identifier: Apache-2.0
// Load on zepd: CLIENTS processes, each running SESSIONS whole sessions one
// after another, as a remote "zepctl getsysinfo" makes them: TLS connect,
// transport kind, login, one firmware command, goodbye. Prints sessions per
// second and the session latency percentiles. With REQUESTS, each session is
// a long-lived one that sends that many commands after its login, and a
// line gives the percentiles of those single requests. A line of the
// session's steps (connect with the TLS handshake, transport kind, login,
// the commands) gives each step's p50/p99.
//
//   load_clients PORT CERTIFICATE_FILE USER PASSWORD_FILE CLIENTS SESSIONS [REQUESTS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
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
bool session(const Target &target, std::string &error, int requests, std::vector<double> *times, PhaseTimes &phases) {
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

// What one client process found, sent back to the parent through a pipe.
struct ClientResult {
  std::vector<double> sessions, requests;
  PhaseTimes phases;
  int failures = 0;
};

bool writeAll(int fd, const void *data, std::size_t size) {
  const auto *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, void *data, std::size_t size) {
  auto *p = static_cast<char *>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void sendTimes(int fd, const std::vector<double> &times) {
  const std::uint64_t n = times.size();
  writeAll(fd, &n, sizeof n);
  writeAll(fd, times.data(), n * sizeof(double));
}

bool receiveTimes(int fd, std::vector<double> &times) {
  std::uint64_t n = 0;
  if (!readAll(fd, &n, sizeof n) || n > (1u << 24)) return false;
  times.resize(n);
  return readAll(fd, times.data(), n * sizeof(double));
}

void sendResult(int fd, const ClientResult &r) {
  writeAll(fd, &r.failures, sizeof r.failures);
  sendTimes(fd, r.sessions);
  sendTimes(fd, r.requests);
  for (const auto &phase : r.phases) sendTimes(fd, phase);
}

bool receiveResult(int fd, ClientResult &r) {
  if (!readAll(fd, &r.failures, sizeof r.failures)) return false;
  if (!receiveTimes(fd, r.sessions) || !receiveTimes(fd, r.requests)) return false;
  for (auto &phase : r.phases)
    if (!receiveTimes(fd, phase)) return false;
  return true;
}

// One client: its own process and TLS context, as each zepctl invocation
// has (threads sharing OpenSSL's process-wide state spend much of their
// time on its locks). It says it is ready on `ready`, then runs its
// sessions once `go` is readable.
ClientResult runClient(const char *certificateFile, int port, const std::string &user, const std::string &password,
                       int sessions, int requests, int ready, int go) {
  ClientResult result;
  zep::bench::TlsContext ctx = zep::bench::clientContext(certificateFile);
  const char mark = 'r';
  writeAll(ready, &mark, 1);
  char start = 0;
  if (!ctx || read(go, &start, 1) != 1) {
    result.failures = sessions;
    return result;
  }
  const Target target{ctx.get(), port, user, password};
  for (int s = 0; s < sessions; ++s) {
    const auto begin = Clock::now();
    std::string error;
    if (!session(target, error, requests, requests > 0 ? &result.requests : nullptr, result.phases)) {
      if (result.failures++ == 0) std::fprintf(stderr, "load_clients: %s\n", error.c_str());
      continue;
    }
    result.sessions.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 7 && argc != 8) {
    std::fputs("usage: load_clients PORT CERTIFICATE_FILE USER PASSWORD_FILE CLIENTS SESSIONS [REQUESTS]\n", stderr);
    return 2;
  }
  std::string password;
  std::ifstream(argv[4]) >> password;
  if (!zep::bench::clientContext(argv[2]) || password.empty()) {
    std::fputs("load_clients: cannot use the certificate or the password file\n", stderr);
    return 1;
  }
  const int port = std::atoi(argv[1]);
  const int clients = std::max(1, std::atoi(argv[5]));
  const int sessions = std::max(1, std::atoi(argv[6]));
  const int requests = argc == 8 ? std::max(1, std::atoi(argv[7])) : 0;

  // Every client is set up before any starts: each says so on the ready
  // pipe, then waits for the go pipe.
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return 1;
  std::vector<pid_t> children;
  std::vector<int> results;
  for (int c = 0; c < clients; ++c) {
    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      for (int earlier : results) close(earlier);
      close(ready[0]);
      close(go[1]);
      close(out[0]);
      sendResult(out[1], runClient(argv[2], port, argv[3], password, sessions, requests, ready[1], go[0]));
      _exit(0);
    }
    close(out[1]);
    children.push_back(pid);
    results.push_back(out[0]);
  }
  close(ready[1]);
  close(go[0]);
  std::string marks(static_cast<std::size_t>(clients), '\0');
  readAll(ready[0], marks.data(), marks.size());
  close(ready[0]);
  const auto start = Clock::now();
  const std::string goes(static_cast<std::size_t>(clients), 'g');
  writeAll(go[1], goes.data(), goes.size());
  close(go[1]);

  std::vector<ClientResult> each(static_cast<std::size_t>(clients));
  int failures = 0;
  for (int c = 0; c < clients; ++c) {
    auto &r = each[static_cast<std::size_t>(c)];
    if (!receiveResult(results[static_cast<std::size_t>(c)], r)) r.failures = sessions;
    failures += r.failures;
    close(results[static_cast<std::size_t>(c)]);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (pid_t pid : children) waitpid(pid, nullptr, 0);

  auto gathered = [&](auto pick) {
    std::vector<double> all;
    for (auto &r : each) {
      const std::vector<double> &times = pick(r);
      all.insert(all.end(), times.begin(), times.end());
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<double> all = gathered([](ClientResult &r) -> std::vector<double> & { return r.sessions; });
  std::printf("clients=%d sessions=%zu failures=%d seconds=%.3f rate=%.1f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n",
              clients, all.size(), failures, seconds, static_cast<double>(all.size()) / seconds, percentile(all, 0.50),
              percentile(all, 0.99), all.empty() ? 0.0 : all.back());
  std::printf("steps p50/p99 ms:");
  for (int p = 0; p < kPhases; ++p) {
    const std::vector<double> sorted = gathered([p](ClientResult &r) -> std::vector<double> & { return r.phases[p]; });
    std::printf(" %s=%.2f/%.2f", kPhaseNames[p], percentile(sorted, 0.50), percentile(sorted, 0.99));
  }
  std::printf("\n");
  if (requests > 0) {
    const std::vector<double> times = gathered([](ClientResult &r) -> std::vector<double> & { return r.requests; });
    std::printf("requests_per_session=%d requests=%zu req_p50_ms=%.2f req_p99_ms=%.2f req_max_ms=%.2f\n", requests,
                times.size(), percentile(times, 0.50), percentile(times, 0.99), times.empty() ? 0.0 : times.back());
  }
  return failures == 0 ? 0 : 1;
}
