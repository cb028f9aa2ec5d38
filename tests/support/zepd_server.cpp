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

// Starts `zepd serve` as a child and waits until it has written its port file, which is how a port
// picked by the kernel becomes known. The wait is about 10 seconds, 1000 rounds of 10 ms, and ends
// early if the child exits.
ZepdServer::ZepdServer(const std::string &stateDir, const std::string &logFile, int port,
                       const std::vector<std::string> &extra)
    : logFile_(logFile) {
  const std::string portFile = stateDir + "/serve.port";
  // A file left by an earlier server on this folder would be taken for the new port.
  unlink(portFile.c_str());
  std::vector<std::string> argv = {binPath("zepd"), "serve",    "--state",
                                   stateDir,        "--listen", "127.0.0.1:" + std::to_string(port),
                                   "--port-file",   portFile};
  argv.insert(argv.end(), extra.begin(), extra.end());
  pid_ = spawnLogged(std::move(argv), logFile, false);
  for (int i = 0; i < 1000 && port_ == 0; ++i) {
    const std::string text = readFile(portFile);
    // The newline marks a complete number: "80" read halfway through "8080\n" is not accepted.
    if (!text.empty() && text.back() == '\n') port_ = std::atoi(text.c_str());
    if (port_ != 0) break;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("zepd serve ended at once: " + log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (port_ == 0) {
    // The destructor does not run when a constructor throws, so the child is stopped here.
    stop();
    throw std::runtime_error("zepd serve did not start: " + log());
  }
}

ZepdServer::~ZepdServer() { stop(); }

int ZepdServer::stop() {
  // Makes a second stop harmless, such as the destructor's after a test's own.
  if (pid_ <= 0) return -1;
  // A stop finishes within a poll slice; SIGKILL only if it hangs.
  const int status = stopChild(pid_, 10000);
  pid_ = -1;
  return status;
}

std::string ZepdServer::log() const { return readFile(logFile_); }

}  // namespace zeptest
