// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/passwords.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "common/safe_file.h"

namespace zep::zepd {

namespace {

// Asks twice on the terminal, echo off.
bool promptPassword(const std::string& user, Secret& secret, std::string& error) {
  if (!isatty(STDIN_FILENO)) {
    error = "no password given (no terminal to ask on)";
    return false;
  }
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  auto ask = [](const std::string& prompt, std::string& out) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    char line[512];
    bool ok = std::fgets(line, sizeof line, stdin) != nullptr;
    if (ok) {
      out = line;
      if (auto end = out.find_first_of("\r\n"); end != std::string::npos) out.resize(end);
    }
    OPENSSL_cleanse(line, sizeof line);
    std::fputs("\n", stderr);
    return ok;
  };
  Secret again;
  bool ok = ask("password for " + user + ": ", secret.text()) && ask("again: ", again.text());
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!ok || secret.text().empty()) {
    error = "no password given";
    return false;
  }
  if (secret.text() != again.text()) {
    error = "the two passwords differ";
    return false;
  }
  return true;
}

}  // namespace

bool obtainPassword(const std::string& user, const std::string& file, Secret& secret, std::string& error) {
  return file.empty() ? promptPassword(user, secret, error) : zep::common::readSecretFile(file, secret, error);
}

bool passwordAvailable(const std::string& file) { return !file.empty() || isatty(STDIN_FILENO); }

}  // namespace zep::zepd
