// SPDX-License-Identifier: Apache-2.0
// An emulated card served by `zepd serve` on a loopback port the kernel
// picks, with a root login, for the length of a test; stopped with SIGTERM
// when it goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/zepd_server.h"

namespace zeptest {

class ServedCard {
 public:
  // platform as for Card; root logs in with `rootPassword`.
  ServedCard(const std::string &platform, std::string rootPassword);
  ~ServedCard();
  ServedCard(const ServedCard &) = delete;
  ServedCard &operator=(const ServedCard &) = delete;

  // "127.0.0.1:<port>".
  std::string address() const;

  // zepctl on the remote transport as root, with root's password or the one
  // given.
  Result zepctl(const std::vector<std::string> &words, RunOptions options = {}, const std::string &password = "") const;

  Card card;

 private:
  std::string rootPassword_;
  TempDir logs_;
  std::unique_ptr<ZepdServer> server_;
};

}  // namespace zeptest
