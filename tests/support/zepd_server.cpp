// SPDX-License-Identifier: Apache-2.0
#include "support/zepd_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace zeptest {

ZepdServer::ZepdServer(const std::string &stateDir, const std::string &logFile, int port,
                       const std::vector<std::string> &extra)
    : logFile_(logFile) {
  const std::string portFile = stateDir + "/serve.port";
  unlink(portFile.c_str());
  std::vector<std::string> argv = {binPath("zepd"), "serve",    "--state",
                                   stateDir,        "--listen", "127.0.0.1:" + std::to_string(port),
                                   "--port-file",   portFile};
  argv.insert(argv.end(), extra.begin(), extra.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log, 2);
    std::vector<char *> args;
    for (std::string &a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  for (int i = 0; i < 1000 && port_ == 0; ++i) {
    const std::string text = readFile(portFile);
    if (!text.empty() && text.back() == '\n') port_ = std::atoi(text.c_str());
    if (port_ != 0) break;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("zepd serve ended at once: " + log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (port_ == 0) {
    stop();
    throw std::runtime_error("zepd serve did not start: " + log());
  }
}

ZepdServer::~ZepdServer() { stop(); }

int ZepdServer::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  // A stop finishes within a poll slice; SIGKILL only if it hangs.
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return 128 + SIGKILL;
}

std::string ZepdServer::log() const { return readFile(logFile_); }

}  // namespace zeptest
