// SPDX-License-Identifier: Apache-2.0
// libzep4.so.6: the function table the zepctl extension drives a controller
// through. Each entry point checks its arguments and hands the request to the
// transport (transport.h): the local one runs the emulated card in-process;
// kinds 3 and 4 of tpConfigure name a remote card.
#include <cstddef>
#include <new>
#include <string>

#include "common/bounded_copy.h"
#include "libzep/error_texts.h"
#include "libzep/export.h"
#include "libzep/host_info.h"
#include "libzep/remote/transport.h"
#include "libzep/stats.h"
#include "libzep/transport.h"
#include "zep/libzep.h"

namespace {

using zep::lib::Transport;
using zep::lib::stats::Counter;

// The parameters of the last tpConfigure; a remote kind stays in force until
// tpClose, so a later local invocation in the same process is local again.
struct Configuration {
  TransportParams params{};
  bool remote = false;
} g_configuration;

// Chosen afresh on each call, so a change of g_configuration takes effect with the next request.
const Transport &current() { return g_configuration.remote ? zep::lib::remoteTransport() : zep::lib::localTransport(); }

// Runs `body` with C++ exceptions kept on this side of the C interface.
template <typename Body>
int guard(Body &&body) noexcept {
  try {
    // A normal return passes the body's status through unchanged; an exception becomes ZEP_ST_IO.
    // Since guard is noexcept, anything escaping it would end the process, so the catch-all has to
    // stay last.
    return body();
  } catch (const std::bad_alloc &) {
    return ZEP_ST_IO;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

int tpOpen() {
  return guard([] { return current().open(); });
}

int tpClose() {
  return guard([] {
    // One invocation, one line of counts: a connection kept for the reopen
    // with the card's kind is still the same invocation's.
    const int status = current().close();
    // The reset must follow close(): current() reads the remote flag, and clearing it first would
    // send the close to the local transport instead of the one in use.
    g_configuration = Configuration{};
    return status;
  });
}

// The first int is ignored here and in the other entries that leave it unnamed; the transport
// comes from g_configuration alone.
int sendRecCmd(int, const char *command, char *reply, int replySize, int *fwCode) {
  if (command == nullptr || reply == nullptr || replySize <= 0 || fwCode == nullptr) return ZEP_ST_BAD_ARGUMENT;
  // Counted after the argument checks and before the transport runs, so a refused call is not
  // counted but one that fails in the transport is. The object and file entries keep the same
  // order.
  zep::lib::stats::count(Counter::kCommand);
  return guard([&] { return current().command(command, reply, replySize, fwCode); });
}

// An empty buffer is refused as well as a null one, so the transport gets room for at least one
// byte.
int objectIdGet(int, int groupId, int objectId, int index, char *buf, int bufSize, int *fwStatus) {
  if (buf == nullptr || bufSize <= 0 || fwStatus == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kObjectRead);
  return guard([&] { return current().objectGet(groupId, objectId, index, buf, bufSize, fwStatus); });
}

int objectIdSet(int, int groupId, int objectId, int index, const char *value, int *fwStatus) {
  if (value == nullptr || fwStatus == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kObjectWrite);
  return guard([&] { return current().objectSet(groupId, objectId, index, value, fwStatus); });
}

// The time and offset go on as given, with no range check at this level.
int SetTimeOnKorva(int, int32_t utcTime, int32_t offset) {
  return guard([&] { return current().setTime(utcTime, offset); });
}

int SetHostnameOnKorva(int, const char *name) {
  if (name == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] { return current().setHostname(name); });
}

int SetOsNameOnKorva(int, const char *name) {
  if (name == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] { return current().setOsName(name); });
}

int SetOsTypeOnKorva(int, uint32_t osType) {
  return guard([&] { return current().setOsType(osType); });
}

int GetOsTime(int32_t *utcTime, int32_t *offset) {
  if (utcTime == nullptr || offset == nullptr) return ZEP_ST_BAD_ARGUMENT;
  // This asks the host directly, so it works with no transport open and touches no configuration.
  zep::lib::hostTime(*utcTime, *offset);
  return ZEP_ST_OK;
}

int GetOsHostname(char *buf256) {
  if (buf256 == nullptr) return ZEP_ST_BAD_ARGUMENT;
  // Building the std::string may throw bad_alloc, so even this host-only query runs under guard.
  return guard([&] {
    std::string name;
    if (!zep::lib::hostName(name)) return ZEP_ST_IO;
    // The interface passes no size, so the caller must supply at least 256 bytes; the same holds
    // for GetOsName.
    zep::common::boundedCopy(name, buf256, std::size_t{256});
    return ZEP_ST_OK;
  });
}

int GetOsName(char *buf256) {
  if (buf256 == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] {
    std::string name;
    if (!zep::lib::hostOsName(name)) return ZEP_ST_IO;
    zep::common::boundedCopy(name, buf256, std::size_t{256});
    return ZEP_ST_OK;
  });
}

int GetOsType(uint32_t *osType) {
  if (osType == nullptr) return ZEP_ST_BAD_ARGUMENT;
  *osType = zep::lib::kOsTypeLinux;
  return ZEP_ST_OK;
}

int getFile(int, const char *localPath, const char *controllerFile) {
  if (localPath == nullptr || controllerFile == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kFileTransfer);
  return guard([&] { return current().getFile(localPath, controllerFile); });
}

int putFile(int, const char *localPath, const char *controllerFile) {
  if (localPath == nullptr || controllerFile == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kFileTransfer);
  return guard([&] { return current().putFile(localPath, controllerFile); });
}

// Call this before tpOpen for a remote card, since tpOpen picks its transport from the flag set
// here. For other kinds it only records the parameters and returns ZEP_ST_OK.
int tpConfigure(const TransportParams *p) {
  if (p == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] {
    g_configuration.params = *p;
    g_configuration.remote = p->transportKind == ZEP_TRANSPORT_REMOTE || p->transportKind == ZEP_TRANSPORT_REMOTE_NEW;
    // The flag keeps its new value whatever status configure returns, until tpClose or another
    // tpConfigure.
    return g_configuration.remote ? zep::remote::configure(p) : ZEP_ST_OK;
  });
}

int errorText(int status, char *buf, int bufSize) {
  if (buf == nullptr || bufSize <= 0) return ZEP_ST_BAD_ARGUMENT;
  // The remote side is asked first, so its text takes precedence over the fixed table for the same
  // status.
  if (zep::remote::errorText(status, buf, bufSize)) return ZEP_ST_OK;
  const char *text = zep::lib::statusText(status);
  // The buffer is not written by this function when neither source knows the status.
  if (text == nullptr) return ZEP_ST_NOT_FOUND;
  zep::common::boundedCopy(text, buf, bufSize);
  return ZEP_ST_OK;
}

// Goes straight to the remote code whichever transport is in force, and leaves g_configuration
// alone.
int getTransportType(const char *hostAddress, int *kind) {
  if (hostAddress == nullptr || kind == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] { return zep::remote::getTransportType(hostAddress, kind); });
}

// Slots 0 to 2, 12, 19 and 20 are not the library's: null.
LibzepInterface g_interface = {
    .unused0 = nullptr,
    .unused1 = nullptr,
    .unused2 = nullptr,
    .tpOpen = tpOpen,
    .tpClose = tpClose,
    .sendRecCmd = sendRecCmd,
    .objectIdGet = objectIdGet,
    .objectIdSet = objectIdSet,
    .SetTimeOnKorva = SetTimeOnKorva,
    .SetHostnameOnKorva = SetHostnameOnKorva,
    .SetOsNameOnKorva = SetOsNameOnKorva,
    .SetOsTypeOnKorva = SetOsTypeOnKorva,
    .unused12 = nullptr,
    .GetOsTime = GetOsTime,
    .GetOsHostname = GetOsHostname,
    .GetOsName = GetOsName,
    .GetOsType = GetOsType,
    .getFile = getFile,
    .putFile = putFile,
    .unused19 = nullptr,
    .unused20 = nullptr,
    .tpConfigure = tpConfigure,
    .errorText = errorText,
    .getTransportType = getTransportType,
};

}  // namespace

// Callers share one static table and the configuration behind it, and must not free the pointer. A
// wrong magic number gives null, so check the result before using a slot. The C linkage keeps the
// symbol name unmangled for lookup by name.
extern "C" LIBZEP_EXPORT LibzepInterface *libzepGetInterface(int magic) {
  return magic == LIBZEP_INTERFACE_MAGIC ? &g_interface : nullptr;
}
