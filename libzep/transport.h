// SPDX-License-Identifier: Apache-2.0
// The card as the library's entry points reach it: one interface, a local
// implementation (the emulated card in-process) and a remote one (zepd over
// TLS, through the TLS module). The entry points check their arguments and
// count the request, then hand it to the transport tpConfigure chose.
#pragma once

#include <cstdint>

namespace zep::lib {

class Transport {
 public:
  virtual ~Transport() = default;

  virtual int open() const = 0;
  // Ends the invocation: the card is let go and the counts are reported.
  virtual int close() const = 0;
  virtual int command(const char *command, char *reply, int replySize, int *fwCode) const = 0;
  virtual int objectGet(int groupId, int objectId, int index, char *buf, int bufSize, int *fwStatus) const = 0;
  virtual int objectSet(int groupId, int objectId, int index, const char *value, int *fwStatus) const = 0;
  virtual int setTime(std::int32_t utcTime, std::int32_t offset) const = 0;
  virtual int setHostname(const char *name) const = 0;
  virtual int setOsName(const char *name) const = 0;
  virtual int setOsType(std::uint32_t osType) const = 0;
  virtual int getFile(const char *localPath, const char *controllerFile) const = 0;
  virtual int putFile(const char *localPath, const char *controllerFile) const = 0;
};

const Transport &localTransport();
const Transport &remoteTransport();

// What tpClose does on either transport: the local card closed, and the
// counts reported unless a remote connection is kept for the reopen with
// the card's kind (still the same invocation).
int endInvocation();

}  // namespace zep::lib
