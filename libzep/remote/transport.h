// SPDX-License-Identifier: Apache-2.0
// The controller library's remote transport: the library's operations sent
// to zepd over one TLS connection per invocation. tpConfigure makes it the
// active transport; tpClose ends it, so a later local invocation in the same
// process reaches the local card again.
#pragma once

#include <cstdint>

#include "zep/libzep.h"

namespace zep::remote {

[[nodiscard]] bool configured();
int configure(const TransportParams* p);
// Connecting is left to the first request (normally getTransportType in
// the invocation's set-up), whose failures the caller can explain through
// errorText; open() only checks that a card is configured.
[[nodiscard]] int open();
int close();
// tpClose: as close(), except right after the card offered another kind
// than the configured one (the invocation's set-up then reopens the
// transport with that kind for the same card and user at once): the
// connection and its login are kept for configure() to take over, and true
// says the invocation goes on. Anything else that comes first ends them.
[[nodiscard]] bool closeForReopen();

// `host` is "address", "address:port", "[v6]" or "[v6]:port"; without a port the configured
// card's port is used when the address is the configured one, else 5869.
[[nodiscard]] int getTransportType(const char* host, int* kind);

[[nodiscard]] int sendRecCmd(int type, const char* command, char* reply, int replySize, int* fwCode);
int objectIdGet(int type, int groupId, int objectId, int index, char* buf, int bufSize, int* fwStatus);
[[nodiscard]] int objectIdSet(int type, int groupId, int objectId, int index, const char* value, int* fwStatus);
int setTimeOnCard(int type, std::int32_t utcTime, std::int32_t offset);
[[nodiscard]] int setHostnameOnCard(int type, const char* name);
int setOsNameOnCard(int type, const char* name);
[[nodiscard]] int setOsTypeOnCard(int type, std::uint32_t osType);
int getFile(int type, const char* localPath, const char* controllerFile);
[[nodiscard]] int putFile(int type, const char* localPath, const char* controllerFile);

// The remote transport's text for `status`; false when it is not one of its.
[[nodiscard]] bool errorText(int status, char* buf, int capacity);

}  // namespace zep::remote
