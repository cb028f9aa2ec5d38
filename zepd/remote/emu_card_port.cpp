// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/emu_card_port.h"

#include <mutex>
#include <vector>

#include "emulator/card_time.h"
#include "emulator/event_log.h"
#include "emulator/file_store.h"
#include "emulator/interpreter.h"
#include "proto/identity.h"

namespace zep::zepd {
namespace {

// Connections of the card's database, one per request in hand: a database
// connection runs one statement at a time, and SQLite already keeps
// requests of many connections apart (reads side by side, writes one at a
// time), so requests need no turn of their own. The pool grows to the
// number of requests that ran at once.
class CardPool {
 public:
  // The first card stays the caller's: it is lent out through free_ but is not in owned_, so it
  // has to outlive the pool. Its directory is kept for opening further cards.
  explicit CardPool(emu::Card& first) : directory_(first.directory()), free_{&first} {}

  // Holds one card for the length of a request and gives it back in the destructor, also when the
  // request throws. Copies are ruled out because two leases on one card would put it in free_
  // twice and let two requests share it.
  class Lease {
   public:
    Lease(CardPool& pool, emu::Card* card) : pool_(pool), card_(card) {}
    ~Lease() {
      if (card_ != nullptr) pool_.giveBack(card_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    // Null when no connection could be opened.
    emu::Card* get() const { return card_; }

   private:
    CardPool& pool_;
    emu::Card* card_;
  };

  Lease lease() { return Lease(*this, take()); }

 private:
  emu::Card* take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        emu::Card* card = free_.back();
        free_.pop_back();
        return card;
      }
    }
    // Opened with the mutex released, so that requests finding a free card need not wait for it.
    // The new card goes to owned_ but not to free_: it belongs to this taker until giveBack() adds
    // it.
    std::unique_ptr<emu::Card> card;
    if (emu::Card::open(directory_, card) != ZEP_ST_OK) return nullptr;
    std::lock_guard lock(mutex_);
    owned_.push_back(std::move(card));
    // The address stays good when owned_ grows, since that moves the unique_ptr and not the card.
    return owned_.back().get();
  }

  void giveBack(emu::Card* card) {
    std::lock_guard lock(mutex_);
    free_.push_back(card);
  }

  std::string directory_;
  std::mutex mutex_;
  std::vector<emu::Card*> free_;
  std::vector<std::unique_ptr<emu::Card>> owned_;
};

class EmuCardPort : public CardPort {
 public:
  EmuCardPort(emu::Card& card, CardDb& db, int kind) : cards_(card), db_(db), kind_(kind) {}

  int transportKind() override { return kind_; }

  int command(int, const std::string& line, int capacity, std::string& reply, int& fwCode) override {
    int status = withCard([&](emu::Card& card) { return card.command(line, reply, fwCode); });
    cut(reply, capacity);
    return status;
  }

  CommandNeed commandNeed(const std::string& line) override {
    const emu::FwLineNeed need = emu::lineNeed(line);
    CommandNeed answer{need.known, need.bits, {}, 0};
    if (!need.known) {
      emu::FwReply unknown = emu::unknownCommand();
      answer.reply = std::move(unknown.text);
      answer.fwCode = unknown.code;
    }
    return answer;
  }

  int objectGet(int, int group, int object, int index, int capacity, std::string& value, int& fwStatus) override {
    int status = withCard([&](emu::Card& card) { return card.objectGet(group, object, index, value, fwStatus); });
    cut(value, capacity);
    return status;
  }

  bool identity(std::vector<proto::IdentityValue>& values) override {
    std::vector<emu::Card::SteadyRead> reads;
    for (const proto::ObjectAddress& a : proto::kIdentityObjects) reads.push_back({a.group, a.object, a.index, 0, {}});
    // Stays false when no card could be leased, as the body then does not run; the status of
    // withCard() can therefore be ignored. `values` is left as it was unless the whole read was
    // steady.
    bool steady = false;
    withCard([&](emu::Card& card) {
      steady = card.readSteady(reads);
      return ZEP_ST_OK;
    });
    if (!steady) return false;
    values.clear();
    for (emu::Card::SteadyRead& r : reads) {
      values.push_back({r.group, r.object, r.index, ZEP_ST_OK, r.fwStatus, std::move(r.value)});
    }
    return true;
  }

  int objectSet(int, int group, int object, int index, const std::string& value, int& fwStatus) override {
    return withCard([&](emu::Card& card) { return card.objectSet(group, object, index, value, fwStatus); });
  }

  int hostParam(const proto::HostParamRequest& r) override {
    return withCard([&](emu::Card& card) { return setHostParam(card, r); });
  }

  int getFile(int, const std::string& name, std::string& data) override {
    return withCard([&](emu::Card& card) { return card.readFile(name, data); });
  }
  int putFile(int, const std::string& name, const std::string& data) override {
    return withCard([&](emu::Card& card) { return card.writeFile(name, data); });
  }
  std::uint32_t fileNeed(const std::string& name, bool put) override {
    return emu::files::need(name, put ? emu::files::Access::kPut : emu::files::Access::kFetch);
  }
  int checkPut(int, const std::string& name, std::uint64_t size) override {
    return withCard([&](emu::Card& card) { return card.checkFilePut(name, size); });
  }

  void logEvent(Event event, const std::string& text) override {
    // `text` may be captured by reference because run() returns only after the body has finished
    // with it. run()'s result is dropped, so a line that could not be written goes unreported.
    db_.run([category = categoryOf(event), &text](emu::Database& db) {
      emu::recordZepLog(db, emu::cardTime(db), category, text);
    });
  }

  void postEvent(Event event, const std::string& text) override {
    try {
      // Here `text` is copied, since the body can run after this call has returned. The card's
      // time is asked for when the body runs, not when the line is posted.
      db_.post([category = categoryOf(event), text](emu::Database& db) {
        emu::recordZepLog(db, emu::cardTime(db), category, text);
      });
    } catch (...) {
      // Out of memory or threads: the line is lost, as a failed write is.
    }
  }

 private:
  template <typename Body>
  int withCard(const Body& body) {
    // The lease lasts until the body's result is in hand, so a body must not keep the card. With
    // no card to be had the body is skipped and the caller gets ZEP_ST_IO.
    CardPool::Lease lease = cards_.lease();
    return lease.get() != nullptr ? body(*lease.get()) : ZEP_ST_IO;
  }

  static emu::ZepLogCategory categoryOf(Event event) {
    return event == Event::login          ? emu::ZepLogCategory::Login
           : event == Event::loginRefused ? emu::ZepLogCategory::LoginFailed
                                          : emu::ZepLogCategory::Firmware;
  }

  static int setHostParam(emu::Card& card, const proto::HostParamRequest& r) {
    switch (r.op) {
      case proto::kSetTime:
        return card.setHostParameter(emu::HostParameter::kTime, std::to_string(r.a) + " " + std::to_string(r.b));
      case proto::kSetHostname: return card.setHostParameter(emu::HostParameter::kHostname, r.text);
      case proto::kSetOsName: return card.setHostParameter(emu::HostParameter::kOsName, r.text);
      case proto::kSetOsType:
        // Goes out as an unsigned 32-bit number: -1 becomes "4294967295".
        return card.setHostParameter(emu::HostParameter::kOsType, std::to_string(static_cast<std::uint32_t>(r.a)));
      default: return ZEP_ST_BAD_ARGUMENT;
    }
  }

  // What fits the caller's buffer of `capacity` bytes with its NUL.
  static void cut(std::string& text, int capacity) {
    // A capacity of 16 keeps at most 15 bytes and a capacity of 1 keeps none; zero or less means
    // no limit and leaves the text whole.
    const auto room = static_cast<std::size_t>(capacity > 0 ? capacity - 1 : 0);
    if (capacity > 0 && text.size() > room) text.resize(room);
  }

  CardPool cards_;
  CardDb& db_;
  int kind_;
};

}  // namespace

// The port does not own what it is given, so `card` and `db` both have to outlive it.
std::unique_ptr<CardPort> emulatedCardPort(emu::Card& card, CardDb& db, int transportKind) {
  return std::make_unique<EmuCardPort>(card, db, transportKind);
}

}  // namespace zep::zepd
