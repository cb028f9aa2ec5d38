// SPDX-License-Identifier: Apache-2.0
#include "support/served_card.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace zeptest {

// Creates a root login in an emulated card's state folder, then serves that folder with a zepd
// child that tests reach through zepctl. The login is made before the server starts, and a failure
// there throws with zepd's output.
ServedCard::ServedCard(const std::string &platform, std::string rootPassword)
    : card(platform), rootPassword_(std::move(rootPassword)) {
  const std::string passwordFile = card.file("password-root");
  writeFile(passwordFile, rootPassword_ + "\n");
  chmod(passwordFile.c_str(), 0600);
  Result user = card.zepd(
      {"user", "--state", card.stateDir(), "--name", "root", "--privilege", "0x1ff", "--password-file", passwordFile});
  unlink(passwordFile.c_str());
  if (user.status != 0) throw std::runtime_error("zepd user: " + user.out + user.err);
  server_ = std::make_unique<ZepdServer>(card.stateDir(), logs_.file("log"));
}

// Members go in reverse order, so server_ stops zepd before logs_ and card are destroyed.
ServedCard::~ServedCard() = default;

std::string ServedCard::address() const { return server_->address(); }

Result ServedCard::zepctl(const std::vector<std::string> &words, RunOptions options,
                          const std::string &password) const {
  // An empty password stands for root's own, so an empty one cannot be tried here.
  std::vector<std::string> args = {"-r", address(), "-u", "root", "-p", password.empty() ? rootPassword_ : password};
  args.insert(args.end(), words.begin(), words.end());
  return card.zepctl(args, std::move(options));
}

}  // namespace zeptest
