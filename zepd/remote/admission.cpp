// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/admission.h"

#include <algorithm>

namespace zep::zepd {

// Keeps the books of connection places under one mutex: a ticket starts pending, moves to session
// once promoted, and ends as gone. admit() hands out shared tickets but keeps only raw pointers to
// the pending ones, so the destructor here has to take its pointer back out through release()
// before the memory goes. Each ticket refers to its Admission, which therefore has to outlive it.
Ticket::~Ticket() { admission_.release(*this); }

bool Ticket::loggedIn() { return admission_.promote(*this); }

std::shared_ptr<Ticket> Admission::admit(const std::string& address, std::int64_t loginByMs, Verdict& verdict) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(address);
  const std::size_t held = found == pending_.end() ? 0 : found->second.size();
  if (held >= static_cast<std::size_t>(limits_.perAddress)) {
    verdict = Verdict::addressFull;
    return nullptr;
  }
  if (pendingCount_ >= limits_.pending && !evictFromBusiest(held)) {
    verdict = Verdict::serverFull;
    return nullptr;
  }
  auto ticket = std::make_shared<Ticket>(*this, address, loginByMs);
  pending_[address].push_back(ticket.get());
  ++pendingCount_;
  verdict = Verdict::admitted;
  return ticket;
}

bool Admission::evictFromBusiest(std::size_t than) {
  auto busiest = pending_.end();
  for (auto it = pending_.begin(); it != pending_.end(); ++it)
    if (busiest == pending_.end() || it->second.size() > busiest->second.size()) busiest = it;
  // The gap has to be two or more, so that a swap evens things out: with `than` 3, a busiest
  // address with 5 gives one up and both end at 4, while one with 4 would only trade positions, so
  // the newcomer is refused.
  if (busiest == pending_.end() || busiest->second.size() <= than + 1) return false;
  Ticket* oldest = busiest->second.front();
  oldest->stop_ = 1;
  forget(*oldest);
  // Its owner still holds the ticket; as gone it can no longer be promoted, and release() will not
  // give back the place a second time.
  oldest->state_ = Ticket::State::gone;
  return true;
}

// With the mutex held: the pending place of `ticket` is free again.
void Admission::forget(Ticket& ticket) {
  auto found = pending_.find(ticket.address_);
  if (found == pending_.end()) return;
  auto& queue = found->second;
  queue.erase(std::remove(queue.begin(), queue.end(), &ticket), queue.end());
  if (queue.empty()) pending_.erase(found);
  --pendingCount_;
}

void Admission::release(Ticket& ticket) {
  std::lock_guard lock(mutex_);
  if (ticket.state_ == Ticket::State::pending) forget(ticket);
  if (ticket.state_ == Ticket::State::session) --sessionCount_;
  ticket.state_ = Ticket::State::gone;
}

bool Admission::promote(Ticket& ticket) {
  std::lock_guard lock(mutex_);
  if (ticket.state_ == Ticket::State::session) return true;
  // A full session budget leaves the ticket pending, so it may be tried again.
  if (ticket.state_ != Ticket::State::pending || sessionCount_ >= limits_.sessions) return false;
  forget(ticket);
  ticket.state_ = Ticket::State::session;
  ++sessionCount_;
  return true;
}

void Admission::stopAll() {
  std::lock_guard lock(mutex_);
  for (auto& [address, queue] : pending_)
    for (Ticket* ticket : queue) ticket->stop_ = 1;
}

bool Admission::beginRefusal() {
  std::lock_guard lock(mutex_);
  if (refusing_ >= limits_.refusals) return false;
  ++refusing_;
  return true;
}

void Admission::endRefusal() {
  std::lock_guard lock(mutex_);
  // Pairs with a beginRefusal() that returned true; after a false one nothing was counted.
  --refusing_;
}

int Admission::pending() {
  std::lock_guard lock(mutex_);
  return pendingCount_;
}

int Admission::pendingFrom(const std::string& address) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(address);
  return found == pending_.end() ? 0 : static_cast<int>(found->second.size());
}

int Admission::sessions() {
  std::lock_guard lock(mutex_);
  return sessionCount_;
}

}  // namespace zep::zepd
