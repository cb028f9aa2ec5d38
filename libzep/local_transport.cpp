// SPDX-License-Identifier: Apache-2.0
// The local transport: every request goes to the emulated card opened by
// tpOpen on the state directory (local_card.h).
#include <string>

#include "common/bounded_copy.h"
#include "libzep/file_copy.h"
#include "libzep/local_card.h"
#include "libzep/remote/transport.h"
#include "libzep/stats.h"
#include "libzep/transport.h"
#include "zep/libzep.h"

namespace zep::lib {
namespace {

using emu::Card;
using emu::HostParameter;

// Runs `body` on the open card.
template <typename Body>
int withCard(Body &&body) {
  // Each method that needs the card comes through here, so a call before the card is open or after
  // it is closed ends in ZEP_ST_NOT_OPEN and the body never runs.
  Card *card = localCard();
  if (card == nullptr) return ZEP_ST_NOT_OPEN;
  return body(*card);
}

// Host parameters reach the card as text, whatever their type was in the caller, so numbers are
// formatted first by the setters.
int setHostParameter(HostParameter which, const std::string &value) {
  return withCard([&](Card &card) { return card.setHostParameter(which, value); });
}

// It has no fields: the open card is kept in local_card.cpp, which is why every method can be
// const and one shared object is enough.
class LocalTransport final : public Transport {
 public:
  int open() const override {
    remote::close();  // a remote connection kept for a reopen that did not come
    return openLocalCard();
  }

  int close() const override { return endInvocation(); }

  // The returned status tells whether the card took the command, and fwCode is the separate answer
  // to it. Both outputs are written only on ZEP_ST_OK, so after a failure the caller's buffer and
  // code are as they were. fwCode must not be null.
  int command(const char *command, char *reply, int replySize, int *fwCode) const override {
    return withCard([&](Card &card) {
      std::string text;
      int code = 0;
      const int status = card.command(command, text, code);
      if (status == ZEP_ST_OK) {
        common::boundedCopy(text, reply, replySize);
        *fwCode = code;
      }
      return status;
    });
  }

  int objectGet(int groupId, int objectId, int index, char *buf, int bufSize, int *fwStatus) const override {
    return withCard([&](Card &card) {
      std::string value;
      int firmware = 0;
      const int status = card.objectGet(groupId, objectId, index, value, firmware);
      if (status == ZEP_ST_OK) {
        common::boundedCopy(value, buf, bufSize);
        *fwStatus = firmware;
      }
      return status;
    });
  }

  // The status is the transport's and fwStatus the firmware's: a set can return ZEP_ST_OK and
  // still carry a firmware failure, so callers have to look at both.
  int objectSet(int groupId, int objectId, int index, const char *value, int *fwStatus) const override {
    return withCard([&](Card &card) {
      int firmware = 0;
      const int status = card.objectSet(groupId, objectId, index, value, firmware);
      if (status == ZEP_ST_OK) *fwStatus = firmware;
      return status;
    });
  }

  // Both numbers travel in one value with a space between them: a time of 1700000000 and an offset
  // of 3600 become "1700000000 3600".
  int setTime(std::int32_t utcTime, std::int32_t offset) const override {
    return setHostParameter(HostParameter::kTime, std::to_string(utcTime) + " " + std::to_string(offset));
  }
  int setHostname(const char *name) const override { return setHostParameter(HostParameter::kHostname, name); }
  int setOsName(const char *name) const override { return setHostParameter(HostParameter::kOsName, name); }
  int setOsType(std::uint32_t osType) const override {
    return setHostParameter(HostParameter::kOsType, std::to_string(osType));
  }

  int getFile(const char *localPath, const char *controllerFile) const override {
    return withCard([&](Card &card) {
      std::string data;
      const int status = card.readFile(controllerFile, data);
      // The local file is written only once the whole content has been read from the card, so a
      // failed read leaves an existing local file untouched.
      if (status != ZEP_ST_OK) return status;
      return writeLocalFile(localPath, data);
    });
  }

  int putFile(const char *localPath, const char *controllerFile) const override {
    return withCard([&](Card &card) {
      std::string data;
      const int status = readLocalFile(localPath, data);
      // A local file that cannot be read ends the put before the card is asked to write anything.
      if (status != ZEP_ST_OK) return status;
      return card.writeFile(controllerFile, data);
    });
  }
};

}  // namespace

const Transport &localTransport() {
  static const LocalTransport transport;
  return transport;
}

// Also does the work of LocalTransport::close(). It is harmless with no card open, since closing
// then resets an empty pointer, and it returns ZEP_ST_OK in every case. The statistics are
// reported only when closeForReopen() returns false.
int endInvocation() {
  closeLocalCard();
  if (!remote::closeForReopen()) stats::report();
  return ZEP_ST_OK;
}

}  // namespace zep::lib
