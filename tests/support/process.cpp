#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace zeptest {
namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e != nullptr; ++e) {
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
  if (options.fastSleep) env.push_back(std::string("LD_PRELOAD=") + ZEP_TEST_SHIM);
  std::vector<std::string> envStrings = mergedEnvironment(env);
  // Made before the fork: the child of a process with threads (a test's
  // server) must not allocate, a lock another thread held stays held there.
  std::vector<char *> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : envStrings) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // As from a shell: the SIGPIPE this test process ignores must not be
    // ignored by the program too, or a write that would kill it goes unseen.
    signal(SIGPIPE, SIG_DFL);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  const std::string& input = options.input;
  while (written < input.size()) {
    ssize_t n = write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(in[1]);

  Result result;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(out[0], result.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(err[0], result.err, errOpen);
  }
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zeptest.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Card::Card(const std::string& platform) {
  if (!platform.empty()) {
    Result r = zepd({"init", "--state", stateDir(), "--platform", platform});
    if (r.status != 0) throw std::runtime_error("zepd init failed: " + r.out + r.err);
  }
}

std::vector<std::string> Card::env() const {
  return {"ZEP_LOCAL_STATE=" + stateDir(), "HOME=" + dir_.path()};
}

Result Card::zepctl(const std::vector<std::string>& args, RunOptions options) const {
  std::vector<std::string> argv = {binPath("zepctl")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = this->env();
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

}  // namespace zeptest
