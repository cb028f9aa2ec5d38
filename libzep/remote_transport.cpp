// SPDX-License-Identifier: Apache-2.0
// The remote transport as the entry points see it: the calls of
// remote/transport.h, made through the TLS module (remote_calls.cpp). The
// card is always asked as the controller type the protocol knows (3).
#include "libzep/remote/transport.h"
#include "libzep/transport.h"

namespace zep::lib {
namespace {

constexpr int kCardType = 3;

class RemoteTransport final : public Transport {
 public:
  int open() const override { return remote::open(); }
  int close() const override { return endInvocation(); }
  int command(const char *command, char *reply, int replySize, int *fwCode) const override {
    return remote::sendRecCmd(kCardType, command, reply, replySize, fwCode);
  }
  int objectGet(int groupId, int objectId, int index, char *buf, int bufSize, int *fwStatus) const override {
    return remote::objectIdGet(kCardType, groupId, objectId, index, buf, bufSize, fwStatus);
  }
  int objectSet(int groupId, int objectId, int index, const char *value, int *fwStatus) const override {
    return remote::objectIdSet(kCardType, groupId, objectId, index, value, fwStatus);
  }
  int setTime(std::int32_t utcTime, std::int32_t offset) const override {
    return remote::setTimeOnCard(kCardType, utcTime, offset);
  }
  int setHostname(const char *name) const override { return remote::setHostnameOnCard(kCardType, name); }
  int setOsName(const char *name) const override { return remote::setOsNameOnCard(kCardType, name); }
  int setOsType(std::uint32_t osType) const override { return remote::setOsTypeOnCard(kCardType, osType); }
  int getFile(const char *localPath, const char *controllerFile) const override {
    return remote::getFile(kCardType, localPath, controllerFile);
  }
  int putFile(const char *localPath, const char *controllerFile) const override {
    return remote::putFile(kCardType, localPath, controllerFile);
  }
};

}  // namespace

const Transport &remoteTransport() {
  static const RemoteTransport transport;
  return transport;
}

}  // namespace zep::lib
