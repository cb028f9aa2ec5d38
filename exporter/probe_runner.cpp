// SPDX-License-Identifier: Apache-2.0
#include "exporter/probe_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/safe_file.h"

// Runs one probe in a child process and collects its answer. runProbe() starts this same program
// in its probe-child mode with three pipes as its standard streams, writes the request, and
// drain() gathers output and errors until both streams close or the deadline passes. The child is
// then reaped, and its exit code and error text decide the result. Each call has its own pipes and
// buffers and shares only the process environment, which it reads.
extern char **environ;

namespace zep::exporter {
namespace {

using Clock = std::chrono::steady_clock;
using zep::common::Fd;

// What a child may write: far more than any card's metrics.
constexpr std::size_t kOutputLimit = 4 * 1024 * 1024;
constexpr std::size_t kErrorLimit = 64 * 1024;

// Both ends are close-on-exec, so a child started for another probe does not hold this pipe open.
// The dup2 actions in runProbe() make copies without that flag, and those are what the child
// keeps.
struct Pipe {
  Fd read, write;
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
  }
};

// Builds the child's environment from the parent's, leaving out each variable that is set again
// below, so that an inherited value cannot compete with the new one.
std::vector<std::string> childEnvironment(const ProbeEnvironment &environment, double timeoutSeconds) {
  std::vector<std::string> env;
  auto overridden = [&](const char *entry) {
    const char *eq = std::strchr(entry, '=');
    const std::size_t n = eq == nullptr ? std::strlen(entry) : static_cast<std::size_t>(eq - entry);
    for (const std::string &e : environment.extra) {
      // Compares the name together with its '=', so an extra "ZEP_A=1" replaces an inherited
      // "ZEP_A" but not "ZEP_AB".
      if (e.compare(0, n + 1, std::string(entry, n) + "=") == 0) return true;
    }
    const std::string name(entry, n);
    return name == "ZEP_CONNECT_TIMEOUT" || name == "ZEP_REPLY_TIMEOUT" || name == "ZEP_STATS";
  };
  for (char **e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env.emplace_back(*e);
  }
  char seconds[32];
  // The floor matters because three decimals would print a smaller timeout as "0.000".
  std::snprintf(seconds, sizeof seconds, "%.3f", timeoutSeconds < 0.001 ? 0.001 : timeoutSeconds);
  env.push_back(std::string("ZEP_CONNECT_TIMEOUT=") + seconds);
  env.push_back(std::string("ZEP_REPLY_TIMEOUT=") + seconds);
  env.push_back("ZEP_STATS=1");
  env.insert(env.end(), environment.extra.begin(), environment.extra.end());
  return env;
}

// Reads both pipes until the child closes them or the deadline passes.
bool drain(int out, int err, Clock::time_point deadline, std::string &output, std::string &errors) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string *sinks[2] = {&output, &errors};
  const std::size_t limits[2] = {kOutputLimit, kErrorLimit};
  int open = 2;
  while (open > 0) {
    // Worked out afresh on each turn, so neither a slow trickle of data nor an interrupted poll
    // extends the deadline. Less than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (poll(fds, 2, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up shows as a read of 0 bytes once the
      // data left in the pipe is used up.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        // Going over the limit ends the drain as a failure, and runProbe() then kills the child.
        if (sinks[i]->size() + static_cast<std::size_t>(n) > limits[i]) return false;
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream is no longer watched while the
        // other goes on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

long roundTrips(const std::string &errors) {
  const auto at = errors.find(" round_trips=");
  // 13 is the length of " round_trips=", so " round_trips=42" gives 42. Without the marker the
  // result is -1.
  return at == std::string::npos ? -1 : std::strtol(errors.c_str() + at + 13, nullptr, 10);
}

std::string reason(const std::string &errors) {
  const auto at = errors.find("error: ");
  if (at == std::string::npos) return "the probe failed";
  const auto end = errors.find('\n', at);
  // 7 is the length of "error: ". For "error: timeout" and a newline, at is 0 and end is 14, which
  // leaves the 7 characters "timeout".
  return errors.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

}  // namespace

ProbeResult runProbe(const ProbeRequest &request, const ProbeEnvironment &environment, double timeoutSeconds) {
  const auto start = Clock::now();
  // Counted from before the spawn, so starting the child uses up part of the timeout.
  const auto deadline = start + std::chrono::microseconds(static_cast<long long>(timeoutSeconds * 1e6));
  ProbeResult result;
  auto finish = [&](std::string error) {
    result.error = std::move(error);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
  };
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) return finish("cannot make the probe's pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
  const std::vector<std::string> env = childEnvironment(environment, timeoutSeconds);
  std::vector<char *> envp;
  // envp only points into the strings of env, so env must stay unchanged until posix_spawn
  // returns.
  for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char mode[] = "--probe-child";
  char *argv[] = {self, mode, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  in.read.reset();
  // The parent must give up its write ends, or drain() would never see the end of either stream.
  out.write.reset();
  err.write.reset();
  if (spawned != 0) return finish("cannot start the probe");

  const std::string text = encodeRequest(request);
  // The request is a few hundred bytes: it fits the pipe at once.
  const bool sent = write(in.write.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The child reads its input to the end before it starts, so this must come before drain().
  in.write.reset();
  std::string output, errors;
  const bool complete = sent && drain(out.read.get(), err.read.get(), deadline, output, errors);
  // Must come before waitpid, which would otherwise wait for a child that may never finish.
  // waitpid is still needed after a kill, or the child would stay a zombie.
  if (!complete) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Taken before the failure returns, so a failed probe also reports its round trips if the child
  // managed to print them.
  result.roundTrips = roundTrips(errors);
  if (!complete) return finish(sent ? "no answer within " + std::to_string(timeoutSeconds) + " s" : "probe lost");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return finish(reason(errors));
  result.up = true;
  result.metrics = std::move(output);
  return finish("");
}

}  // namespace zep::exporter
