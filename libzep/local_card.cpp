// SPDX-License-Identifier: Apache-2.0
#include "libzep/local_card.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zep::lib {

namespace {

std::unique_ptr<emu::Card> &card() {
  static std::unique_ptr<emu::Card> open;
  return open;
}

// The card's reason with the directory it names first taken off, since the
// line names it already.
std::string withoutDirectory(std::string reason, std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (reason.compare(0, directory.size(), directory) != 0) return reason;
  reason.erase(0, directory.size());
  if (reason.compare(0, 2, ": ") == 0) return reason.substr(2);
  if (!reason.empty() && reason.front() == ' ') return reason.substr(1);
  return reason;
}

}  // namespace

std::string localCardProblem(const std::string &directory, const std::string &reason) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return "not a directory";
  return withoutDirectory(reason, directory);
}

std::string localStateDirectory() {
  const char *named = std::getenv("ZEP_LOCAL_STATE");
  return named != nullptr && *named != '\0' ? named : kDefaultLocalState;
}

int openLocalCard() {
  if (card()) return card()->attach();
  std::unique_ptr<emu::Card> opened;
  const std::string directory = localStateDirectory();
  std::string reason;
  const int status = emu::Card::open(directory, opened, nullptr, &reason);
  if (status != ZEP_ST_OK) {
    // The tool's own message gives only the status: this line says what is
    // wrong, on standard error, which the tool never writes to.
    std::fprintf(stderr, "zepctl: local card %s: %s\n", directory.c_str(), localCardProblem(directory, reason).c_str());
    return status;
  }
  const int attached = opened->attach();
  if (attached != ZEP_ST_OK) return attached;
  card() = std::move(opened);
  return ZEP_ST_OK;
}

void closeLocalCard() { card().reset(); }

emu::Card *localCard() { return card().get(); }

}  // namespace zep::lib
