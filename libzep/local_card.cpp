#include "libzep/local_card.h"

#include <cstdlib>
#include <memory>

namespace zep::lib {

namespace {

std::unique_ptr<emu::Card> &card() {
  static std::unique_ptr<emu::Card> open;
  return open;
}

}  // namespace

std::string localStateDirectory() {
  const char *named = std::getenv("ZEP_LOCAL_STATE");
  return named != nullptr && *named != '\0' ? named : kDefaultLocalState;
}

int openLocalCard() {
  if (card()) return card()->attach();
  std::unique_ptr<emu::Card> opened;
  const int status = emu::Card::open(localStateDirectory(), opened);
  if (status != ZEP_ST_OK) return status;
  const int attached = opened->attach();
  if (attached != ZEP_ST_OK) return attached;
  card() = std::move(opened);
  return ZEP_ST_OK;
}

void closeLocalCard() { card().reset(); }

emu::Card *localCard() { return card().get(); }

}  // namespace zep::lib
