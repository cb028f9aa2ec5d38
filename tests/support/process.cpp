// SPDX-License-Identifier: Apache-2.0
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts programs in child processes and collects what they print and how they end. A card call
// puts the program's path before the arguments and the card's variables before the caller's, then
// goes through run, which merges the environment, forks, and serves three pipes until both outputs
// close or the deadline passes. Background children take a shorter path: they are started with a
// log file and must later be stopped, which also reaps them.
extern char** environ;

namespace zeptest {
namespace {

// Later entries win: the inherited variables go into the map first, then those of `extra` in
// order, so "A=1" followed by "A=2" leaves one "A=2". Entries without '=' are dropped.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& entry : extra) {
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// Does a single read, so the caller should call it when poll reports something. End of file or a
// real error clears `open`; an interrupted or empty read leaves it set for the next round.
void drain(int fd, std::string& sink, bool& open) {
  char buf[8192];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    sink.append(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    open = false;
  }
}

}  // namespace

std::string binPath(const std::string& name) { return std::string(ZEP_TEST_BIN_DIR) + "/" + name; }

Result run(const std::vector<std::string>& argv, const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> env = options.env;
  // Added last so that it replaces an LD_PRELOAD given in options.env.
  if (options.fastSleep) env.push_back(std::string("LD_PRELOAD=") + ZEP_TEST_SHIM);
  std::vector<std::string> envStrings = mergedEnvironment(env);
  // Made before the fork: the child of a process with threads (a test's
  // server) must not allocate, a lock another thread held stays held there.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must not keep in[1] in particular: holding the write end of its own input, it
    // would never see end of file there.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // 126 marks a working directory that could not be entered, 127 below a program that could not
    // be started.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // As from a shell: the SIGPIPE this test process ignores must not be
    // ignored by the program too, or a write that would kill it goes unseen.
    signal(SIGPIPE, SIG_DFL);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end of the output pipes, its reads would never reach end of
  // file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A program may end without reading its input; the write below then fails with EPIPE instead of
  // killing the test process. The setting stays in force after run returns.
  signal(SIGPIPE, SIG_IGN);
  // The input goes in as the program takes it, between reads of its output:
  // written whole first, it would deadlock with a program that answers
  // before it has read everything.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  const std::string& input = options.input;
  size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  Result result;
  bool outOpen = true, errOpen = true;
  // The loop ends on closed outputs, not on the program's exit, so text still in the pipes is
  // collected. A grandchild that inherited an output keeps it going until the deadline.
  while (outOpen || errOpen) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      break;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    // The third entry is left out once the input is closed. A wait lasts at most a second before
    // the deadline is looked at again.
    if (poll(fds, inFd >= 0 ? 3 : 2, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) break;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(out[0], result.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(err[0], result.err, errOpen);
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR))) {
      ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // Closing after the last byte gives the program its end of file. On a hard error, such as a
      // closed reader, the rest of the input is dropped without failing the run.
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  if (!result.timedOut) {
    // The output is closed; the program itself is given what is left of the
    // deadline to end.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        result.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (result.timedOut) {
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait is for reaping; it is repeated if a signal interrupts
    // it.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.err += "\n[zeptest: " + argv[0] + " killed at its " + std::to_string(options.timeoutMs) + " ms deadline]\n";
  }
  // A program ended by SIGKILL (9) gives 128 + 9 = 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's in place, hence the modifiable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "zeptest.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Card::Card(const std::string& platform) {
  if (!platform.empty()) {
    Result r = zepd({"init", "--state", stateDir(), "--platform", platform});
    if (r.status != 0) throw std::runtime_error("zepd init failed: " + r.out + r.err);
  }
}

std::vector<std::string> Card::env() const { return {"ZEP_LOCAL_STATE=" + stateDir(), "HOME=" + dir_.path()}; }

Result Card::zepctl(const std::vector<std::string>& args, RunOptions options) const {
  std::vector<std::string> argv = {binPath("zepctl")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = this->env();
  // The caller's entries follow the card's, so on equal names the caller's value wins in the
  // merge.
  env.insert(env.end(), options.env.begin(), options.env.end());
  options.env = env;
  return run(argv, options);
}

Result Card::zepd(const std::vector<std::string>& args, RunOptions options) const {
  std::vector<std::string> argv = {binPath("zepd")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = this->env();
  env.insert(env.end(), options.env.begin(), options.env.end());
  options.env = env;
  return run(argv, options);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

pid_t spawnLogged(std::vector<std::string> argv, const std::string& logFile, bool outputToLog) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Append mode keeps earlier log text and lets several writers share the file without
    // overwriting one another.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(outputToLog ? log : null, 1);
    dup2(log, 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The pid must be a child not yet reaped. It is polled every 10 ms; past the deadline the result
// is 137 whatever status the last wait collects.
int stopChild(pid_t pid, int waitMs) {
  kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return 128 + SIGKILL;
}

}  // namespace zeptest
