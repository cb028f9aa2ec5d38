// SPDX-License-Identifier: Apache-2.0
// What zepd's connection handlers need from the card they serve: the
// library's card-side operations. The real one runs the emulated card of
// the state directory; tests put a scripted card behind it. Connections
// call it at the same time: an implementation keeps its requests apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proto/messages.h"

namespace zep::zepd {

class CardPort {
 public:
  virtual ~CardPort() = default;
  // 3, or 4 for the newer transport, from the card's platform profile.
  [[nodiscard]] virtual int transportKind() = 0;
  virtual int command(int type, const std::string& line, int capacity, std::string& reply, int& fwCode) = 0;
  // What a command line asks of the login, from the card's command table.
  // For a command the card does not know, its answer: zepd does not run it.
  struct CommandNeed {
    bool known = false;
    std::uint32_t bits = 0;
    std::string reply;  // when not known
    int fwCode = 0;
  };
  virtual CommandNeed commandNeed(const std::string& line) = 0;
  [[nodiscard]] virtual int objectGet(int type, int group, int object, int index, int capacity, std::string& value,
                                      int& fwStatus) = 0;
  // The identity values (proto/identity.h) as reads of them would answer
  // now, in one snapshot; false when the card cannot vouch that they would
  // (a fault rule, a pending reset): the client then reads them itself.
  [[nodiscard]] virtual bool identity(std::vector<proto::IdentityValue>& values) {
    (void)values;
    return false;
  }
  [[nodiscard]] virtual int objectSet(int type, int group, int object, int index, const std::string& value,
                                      int& fwStatus) = 0;
  virtual int hostParam(const proto::HostParamRequest& request) = 0;
  // Files kept on the card, whole.
  [[nodiscard]] virtual int getFile(int type, const std::string& cardFile, std::string& data) = 0;
  virtual int putFile(int type, const std::string& cardFile, const std::string& data) = 0;
  // The privilege bits that fetching (or putting) the file needs.
  virtual std::uint32_t fileNeed(const std::string& cardFile, bool put) = 0;
  // Whether the card takes a file of `size` bytes under that name now
  // (ZEP_ST_OK, ZEP_ST_BAD_ARGUMENT, ZEP_ST_TOO_LARGE ...), asked before
  // the data comes.
  [[nodiscard]] virtual int checkPut(int type, const std::string& cardFile, std::uint64_t size) = 0;
  // Writes a line to the card's own log; it is in when the call returns.
  enum class Event { login, loginRefused, denied };
  virtual void logEvent(Event event, const std::string& text) = 0;
  // Hands a line to the card's next write and returns at once: it is in
  // once any later write of the card's state by zepd's own connection (a
  // session opened or closed) has returned.
  virtual void postEvent(Event event, const std::string& text) = 0;
};

}  // namespace zep::zepd
