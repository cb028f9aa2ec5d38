// SPDX-License-Identifier: Apache-2.0
// `zepd serve` as a child process of a test: started on a loopback port (0:
// one the kernel picks, read back from its port file), stopped with SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zeptest {

class ZepdServer {
 public:
  // Serves the card in `stateDir`; zepd's standard error is appended to
  // `logFile`. Throws when zepd does not come up.
  ZepdServer(const std::string &stateDir, const std::string &logFile, int port = 0,
             const std::vector<std::string> &extra = {});
  ~ZepdServer();
  ZepdServer(const ZepdServer &) = delete;
  ZepdServer &operator=(const ZepdServer &) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // SIGTERM, then the exit status (128 + signal when it had to be killed);
  // -1 when it was stopped already.
  int stop();
  std::string log() const;

 private:
  std::string logFile_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace zeptest
