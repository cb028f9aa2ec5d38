// A card served by `zepd serve` on a free loopback port while the object
// lives, with a root login, for fwupdate over the remote transport.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace fwtest {

constexpr char kRootPassword[] = "Fw8-root-secret";

class ServedCard {
 public:
  explicit ServedCard(const std::string &platform) : card_(platform) {
    const std::string passwordFile = dir_.file("password");
    zeptest::writeFile(passwordFile, std::string(kRootPassword) + "\n");
    ::chmod(passwordFile.c_str(), 0600);
    zeptest::Result user = card_.zepd({"user", "--state", card_.stateDir(), "--name", "root", "--privilege",
                                       "0x1ff", "--password-file", passwordFile});
    if (user.status != 0) throw std::runtime_error("zepd user failed: " + user.err);
    start();
  }
  ~ServedCard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ServedCard(const ServedCard &) = delete;
  ServedCard &operator=(const ServedCard &) = delete;

  const zeptest::Card &card() const { return card_; }

  // zepctl on the remote transport as root.
  zeptest::Result zepctl(std::vector<std::string> words, zeptest::RunOptions options = {}) const {
    std::vector<std::string> args = {"-r", "127.0.0.1:" + std::to_string(port_), "-u", "root", "-p",
                                     kRootPassword};
    args.insert(args.end(), words.begin(), words.end());
    return card_.zepctl(args, options);
  }

 private:
  void start() {
    const std::string portFile = dir_.file("port");
    std::vector<std::string> argv = {zeptest::binPath("zepd"), "serve", "--state", card_.stateDir(),
                                     "--listen", "127.0.0.1:0", "--port-file", portFile};
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char *> args;
      for (auto &a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      const std::string text = zeptest::readFile(portFile);
      if (!text.empty() && text.back() == '\n') port_ = std::atoi(text.c_str());
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (port_ == 0) throw std::runtime_error("zepd serve did not start");
  }

  zeptest::Card card_;
  zeptest::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace fwtest
