#include "zepd/remote/emu_card_port.h"

#include "emulator/event_log.h"

namespace zep::zepd {
namespace {

class EmuCardPort : public CardPort {
 public:
  EmuCardPort(emu::Card& card, CardDb& db, int kind) : card_(card), db_(db), kind_(kind) {}

  int transportKind() override { return kind_; }

  int command(int, const std::string& line, int capacity, std::string& reply, int& fwCode) override {
    int status = card_.command(line, reply, fwCode);
    cut(reply, capacity);
    return status;
  }

  int objectGet(int, int group, int object, int index, int capacity, std::string& value, int& fwStatus) override {
    int status = card_.objectGet(group, object, index, value, fwStatus);
    cut(value, capacity);
    return status;
  }

  int objectSet(int, int group, int object, int index, const std::string& value, int& fwStatus) override {
    return card_.objectSet(group, object, index, value, fwStatus);
  }

  int hostParam(const proto::HostParamRequest& r) override {
    switch (r.op) {
      case proto::kSetTime:
        return card_.setHostParameter(emu::HostParameter::kTime, std::to_string(r.a) + " " + std::to_string(r.b));
      case proto::kSetHostname:
        return card_.setHostParameter(emu::HostParameter::kHostname, r.text);
      case proto::kSetOsName:
        return card_.setHostParameter(emu::HostParameter::kOsName, r.text);
      case proto::kSetOsType:
        return card_.setHostParameter(emu::HostParameter::kOsType, std::to_string(static_cast<std::uint32_t>(r.a)));
      default:
        return ZEP_ST_BAD_ARGUMENT;
    }
  }

  int getFile(int, const std::string& name, std::string& data) override { return card_.readFile(name, data); }
  int putFile(int, const std::string& name, const std::string& data) override { return card_.writeFile(name, data); }

  void logEvent(Event event, const std::string& text) override {
    const emu::ZepLogCategory category = event == Event::login          ? emu::ZepLogCategory::Login
                                         : event == Event::loginRefused ? emu::ZepLogCategory::LoginFailed
                                                                        : emu::ZepLogCategory::Firmware;
    db_.run([&](emu::Database& db) { emu::recordZepLog(db, category, text); });
  }

 private:
  // What fits the caller's buffer of `capacity` bytes with its NUL.
  static void cut(std::string& text, int capacity) {
    const auto room = static_cast<std::size_t>(capacity > 0 ? capacity - 1 : 0);
    if (capacity > 0 && text.size() > room) text.resize(room);
  }

  emu::Card& card_;
  CardDb& db_;
  int kind_;
};

}  // namespace

std::unique_ptr<CardPort> emulatedCardPort(emu::Card& card, CardDb& db, int transportKind) {
  return std::make_unique<EmuCardPort>(card, db, transportKind);
}

}  // namespace zep::zepd
