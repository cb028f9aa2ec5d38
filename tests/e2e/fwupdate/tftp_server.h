// SPDX-License-Identifier: Apache-2.0
// Debian's tftpd-hpa, run by a test in the foreground on a free loopback port
// and serving a directory of its own; stopped when the object goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "support/process.h"

namespace fwtest {

constexpr char kTftpd[] = "/usr/sbin/in.tftpd";

inline bool tftpdInstalled() { return ::access(kTftpd, X_OK) == 0; }

class TftpServer {
 public:
  TftpServer() {
    port_ = freeUdpPort();
    if (port_ == 0) return;
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    pid_ = ::fork();
    if (pid_ == 0) {
      // -L: stay in the foreground; -s: serve from the root; run as root so
      // the test's files need no particular owner.
      ::execl(kTftpd, kTftpd, "-L", "-a", address.c_str(), "-u", "root", "-s", root_.path().c_str(),
              static_cast<char *>(nullptr));
      ::_exit(127);
    }
    waitUntilListening();
  }
  ~TftpServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  TftpServer(const TftpServer &) = delete;
  TftpServer &operator=(const TftpServer &) = delete;

  bool running() const { return pid_ > 0 && port_ != 0; }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // A path inside the served directory.
  std::string file(const std::string &name) const { return root_.file(name); }
  const std::string &root() const { return root_.path(); }

 private:
  static uint16_t freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) == 0)
      port = ntohs(at.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
  }

  // The server is up once a read request draws an answer (an error for a
  // file that is not there).
  void waitUntilListening() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const char probe[] = "\0\1.probe\0octet";
    for (int attempt = 0; attempt < 50; ++attempt) {
      ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) == 1) break;
    }
    ::close(fd);
  }

  zeptest::TempDir root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace fwtest
