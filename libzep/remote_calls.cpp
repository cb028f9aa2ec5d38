// SPDX-License-Identifier: Apache-2.0
// The remote transport's calls (remote/transport.h) as libzep4 makes them:
// through the TLS module, loaded when a remote transport is first
// configured. Until then nothing is remote, so the questions that do not
// configure one are answered without loading it.
#include <cstdio>
#include <string>

#include "libzep/remote/transport.h"
#include "libzep/tls_module.h"

namespace zep::remote {
namespace {

using zep::lib::TlsModule;

const TlsModule* loadedModule() { return zep::lib::tlsModuleLoaded() ? zep::lib::tlsModule() : nullptr; }

}  // namespace

bool configured() {
  const TlsModule* m = loadedModule();
  return m != nullptr && m->configured();
}

int configure(const TransportParams* p) {
  const TlsModule* m = zep::lib::tlsModule();
  return m != nullptr ? m->configure(p) : ZEP_ST_TLS;
}

int open() {
  const TlsModule* m = loadedModule();
  return m != nullptr ? m->open() : ZEP_ST_NOT_CONFIGURED;
}

int close() {
  const TlsModule* m = loadedModule();
  return m != nullptr ? m->close() : 0;
}

bool closeForReopen() {
  const TlsModule* m = loadedModule();
  return m != nullptr && m->closeForReopen();
}

// The calls below follow a configure(): the module is loaded, or they
// answer as an unconfigured transport does.
#define ZEP_REMOTE_CALL(call)          \
  const TlsModule* m = loadedModule(); \
  return m != nullptr ? m->call : ZEP_ST_NOT_CONFIGURED;

int getTransportType(const char* host, int* kind) {
  // The host may ask before any invocation configured a transport.
  const TlsModule* m = zep::lib::tlsModule();
  return m != nullptr ? m->getTransportType(host, kind) : ZEP_ST_TLS;
}
int sendRecCmd(int type, const char* command, char* reply, int replySize, int* fwCode) {
  ZEP_REMOTE_CALL(sendRecCmd(type, command, reply, replySize, fwCode))
}
int objectIdGet(int type, int groupId, int objectId, int index, char* buf, int bufSize, int* fwStatus) {
  ZEP_REMOTE_CALL(objectIdGet(type, groupId, objectId, index, buf, bufSize, fwStatus))
}
int objectIdSet(int type, int groupId, int objectId, int index, const char* value, int* fwStatus) {
  ZEP_REMOTE_CALL(objectIdSet(type, groupId, objectId, index, value, fwStatus))
}
int setTimeOnCard(int type, std::int32_t utcTime, std::int32_t offset) {
  ZEP_REMOTE_CALL(setTimeOnCard(type, utcTime, offset))
}
int setHostnameOnCard(int type, const char* name) { ZEP_REMOTE_CALL(setHostnameOnCard(type, name)) }
int setOsNameOnCard(int type, const char* name) { ZEP_REMOTE_CALL(setOsNameOnCard(type, name)) }
int setOsTypeOnCard(int type, std::uint32_t osType) { ZEP_REMOTE_CALL(setOsTypeOnCard(type, osType)) }
int getFile(int type, const char* localPath, const char* controllerFile) {
  ZEP_REMOTE_CALL(getFile(type, localPath, controllerFile))
}
int putFile(int type, const char* localPath, const char* controllerFile) {
  ZEP_REMOTE_CALL(putFile(type, localPath, controllerFile))
}
#undef ZEP_REMOTE_CALL

bool errorText(int status, char* buf, int capacity) {
  if (const TlsModule* m = loadedModule()) return m->errorText(status, buf, capacity);
  // The one failure of the transport without its module: loading it.
  if (status != ZEP_ST_TLS || zep::lib::tlsModuleError().empty() || buf == nullptr || capacity <= 0) return false;
  std::snprintf(buf, static_cast<std::size_t>(capacity), "cannot load the remote transport: %s",
                zep::lib::tlsModuleError().c_str());
  return true;
}

}  // namespace zep::remote
