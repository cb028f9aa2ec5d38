#include "support/served_card.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zeptest {

ServedCard::ServedCard(const std::string &platform, std::string rootPassword)
    : card(platform), rootPassword_(std::move(rootPassword)) {
  const std::string passwordFile = card.file("password-root");
  writeFile(passwordFile, rootPassword_ + "\n");
  chmod(passwordFile.c_str(), 0600);
  Result user = card.zepd({"user", "--state", card.stateDir(), "--name", "root", "--privilege",
                           "0x1ff", "--password-file", passwordFile});
  unlink(passwordFile.c_str());
  if (user.status != 0) throw std::runtime_error("zepd user: " + user.out + user.err);
  start();
}

ServedCard::~ServedCard() { stop(); }

std::string ServedCard::address() const { return "127.0.0.1:" + std::to_string(port_); }

Result ServedCard::zepctl(const std::vector<std::string> &words, RunOptions options,
                          const std::string &password) const {
  std::vector<std::string> args = {"-r", address(), "-u", "root", "-p",
                                   password.empty() ? rootPassword_ : password};
  args.insert(args.end(), words.begin(), words.end());
  return card.zepctl(args, std::move(options));
}

void ServedCard::start() {
  const std::string portFile = logs_.file("port");
  std::vector<std::string> argv = {binPath("zepd"), "serve", "--state", card.stateDir(),
                                   "--listen", "127.0.0.1:0", "--port-file", portFile};
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    const int log = open(logs_.file("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (port_ == 0) {
    stop();
    throw std::runtime_error("zepd serve did not start: " + readFile(logs_.file("log")));
  }
}

void ServedCard::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace zeptest
