// SPDX-License-Identifier: Apache-2.0
// libzep4.so.6: the function table the zepctl extension drives a controller
// through. The local transport runs the emulated card in-process; kinds 3 and
// 4 of tpConfigure name a remote card.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "libzep/error_texts.h"
#include "libzep/export.h"
#include "libzep/file_copy.h"
#include "libzep/host_info.h"
#include "libzep/local_card.h"
#include "libzep/remote/transport.h"
#include "libzep/stats.h"
#include "zep/libzep.h"

namespace {

using zep::emu::Card;
using zep::emu::HostParameter;
using zep::lib::stats::Counter;

// The parameters of the last tpConfigure; a remote kind stays in force until
// tpClose, so a later local invocation in the same process is local again.
struct Configuration {
  TransportParams params{};
  bool remote = false;
} g_configuration;

// Runs `body` with C++ exceptions kept on this side of the C interface.
template <typename Body>
int guard(Body &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return ZEP_ST_IO;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

// Runs `body` on the open local card.
template <typename Body>
int withCard(Body &&body) noexcept {
  return guard([&] {
    if (g_configuration.remote) return ZEP_ST_NO_REMOTE;
    Card *card = zep::lib::localCard();
    if (card == nullptr) return ZEP_ST_NOT_OPEN;
    return body(*card);
  });
}

// Copies `text` into a caller's buffer of `capacity` bytes, cut to fit.
void copyCut(std::string_view text, char *buffer, int capacity) {
  const size_t room = static_cast<size_t>(capacity) - 1;
  const size_t length = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

int tpOpen() {
  return guard([] {
    if (g_configuration.remote) return zep::remote::open();
    zep::remote::close();  // a remote connection kept for a reopen that did not come
    return zep::lib::openLocalCard();
  });
}

int tpClose() {
  return guard([] {
    zep::lib::closeLocalCard();
    // One invocation, one line of counts: a connection kept for the reopen
    // with the card's kind is still the same invocation's.
    if (!zep::remote::closeForReopen()) zep::lib::stats::report();
    g_configuration = Configuration{};
    return ZEP_ST_OK;
  });
}

int sendRecCmd(int, const char *command, char *reply, int replySize, int *fwCode) {
  if (command == nullptr || reply == nullptr || replySize <= 0 || fwCode == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kCommand);
  if (g_configuration.remote) return guard([&] { return zep::remote::sendRecCmd(3, command, reply, replySize, fwCode); });
  return withCard([&](Card &card) {
    std::string text;
    int code = 0;
    const int status = card.command(command, text, code);
    if (status == ZEP_ST_OK) {
      copyCut(text, reply, replySize);
      *fwCode = code;
    }
    return status;
  });
}

int objectIdGet(int, int groupId, int objectId, int index, char *buf, int bufSize, int *fwStatus) {
  if (buf == nullptr || bufSize <= 0 || fwStatus == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kObjectRead);
  if (g_configuration.remote) {
    return guard([&] { return zep::remote::objectIdGet(3, groupId, objectId, index, buf, bufSize, fwStatus); });
  }
  return withCard([&](Card &card) {
    std::string value;
    int firmware = 0;
    const int status = card.objectGet(groupId, objectId, index, value, firmware);
    if (status == ZEP_ST_OK) {
      copyCut(value, buf, bufSize);
      *fwStatus = firmware;
    }
    return status;
  });
}

int objectIdSet(int, int groupId, int objectId, int index, const char *value, int *fwStatus) {
  if (value == nullptr || fwStatus == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kObjectWrite);
  if (g_configuration.remote) {
    return guard([&] { return zep::remote::objectIdSet(3, groupId, objectId, index, value, fwStatus); });
  }
  return withCard([&](Card &card) {
    int firmware = 0;
    const int status = card.objectSet(groupId, objectId, index, value, firmware);
    if (status == ZEP_ST_OK) *fwStatus = firmware;
    return status;
  });
}

int setHostParameter(HostParameter which, const std::string &value) {
  return withCard([&](Card &card) { return card.setHostParameter(which, value); });
}

int SetTimeOnKorva(int, int32_t utcTime, int32_t offset) {
  if (g_configuration.remote) return guard([&] { return zep::remote::setTimeOnCard(3, utcTime, offset); });
  return guard([&] { return setHostParameter(HostParameter::kTime, std::to_string(utcTime) + " " + std::to_string(offset)); });
}

int SetHostnameOnKorva(int, const char *name) {
  if (name == nullptr) return ZEP_ST_BAD_ARGUMENT;
  if (g_configuration.remote) return guard([&] { return zep::remote::setHostnameOnCard(3, name); });
  return guard([&] { return setHostParameter(HostParameter::kHostname, name); });
}

int SetOsNameOnKorva(int, const char *name) {
  if (name == nullptr) return ZEP_ST_BAD_ARGUMENT;
  if (g_configuration.remote) return guard([&] { return zep::remote::setOsNameOnCard(3, name); });
  return guard([&] { return setHostParameter(HostParameter::kOsName, name); });
}

int SetOsTypeOnKorva(int, uint32_t osType) {
  if (g_configuration.remote) return guard([&] { return zep::remote::setOsTypeOnCard(3, osType); });
  return guard([&] { return setHostParameter(HostParameter::kOsType, std::to_string(osType)); });
}

int GetOsTime(int32_t *utcTime, int32_t *offset) {
  if (utcTime == nullptr || offset == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::hostTime(*utcTime, *offset);
  return ZEP_ST_OK;
}

int GetOsHostname(char *buf256) {
  if (buf256 == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] {
    std::string name;
    if (!zep::lib::hostName(name)) return ZEP_ST_IO;
    copyCut(name, buf256, 256);
    return ZEP_ST_OK;
  });
}

int GetOsName(char *buf256) {
  if (buf256 == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] {
    std::string name;
    if (!zep::lib::hostOsName(name)) return ZEP_ST_IO;
    copyCut(name, buf256, 256);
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
  if (g_configuration.remote) return guard([&] { return zep::remote::getFile(3, localPath, controllerFile); });
  return withCard([&](Card &card) {
    std::string data;
    const int status = card.readFile(controllerFile, data);
    if (status != ZEP_ST_OK) return status;
    return zep::lib::writeLocalFile(localPath, data);
  });
}

int putFile(int, const char *localPath, const char *controllerFile) {
  if (localPath == nullptr || controllerFile == nullptr) return ZEP_ST_BAD_ARGUMENT;
  zep::lib::stats::count(Counter::kFileTransfer);
  if (g_configuration.remote) return guard([&] { return zep::remote::putFile(3, localPath, controllerFile); });
  return withCard([&](Card &card) {
    std::string data;
    const int status = zep::lib::readLocalFile(localPath, data);
    if (status != ZEP_ST_OK) return status;
    return card.writeFile(controllerFile, data);
  });
}

int tpConfigure(const TransportParams *p) {
  if (p == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] {
    g_configuration.params = *p;
    g_configuration.remote =
        p->transportKind == ZEP_TRANSPORT_REMOTE || p->transportKind == ZEP_TRANSPORT_REMOTE_NEW;
    return g_configuration.remote ? zep::remote::configure(p) : ZEP_ST_OK;
  });
}

int errorText(int status, char *buf, int bufSize) {
  if (buf == nullptr || bufSize <= 0) return ZEP_ST_BAD_ARGUMENT;
  if (zep::remote::errorText(status, buf, bufSize)) return ZEP_ST_OK;
  const char *text = zep::lib::statusText(status);
  if (text == nullptr) return ZEP_ST_NOT_FOUND;
  copyCut(text, buf, bufSize);
  return ZEP_ST_OK;
}

int getTransportType(const char *hostAddress, int *kind) {
  if (hostAddress == nullptr || kind == nullptr) return ZEP_ST_BAD_ARGUMENT;
  return guard([&] { return zep::remote::getTransportType(hostAddress, kind); });
}

LibzepInterface g_interface = {
    nullptr,        nullptr,           nullptr,          tpOpen,           tpClose,     sendRecCmd,
    objectIdGet,    objectIdSet,       SetTimeOnKorva,   SetHostnameOnKorva, SetOsNameOnKorva,
    SetOsTypeOnKorva, nullptr,         GetOsTime,        GetOsHostname,    GetOsName,   GetOsType,
    getFile,        putFile,           nullptr,          nullptr,          tpConfigure, errorText,
    getTransportType,
};

}  // namespace

extern "C" LIBZEP_EXPORT LibzepInterface *libzepGetInterface(int magic) {
  return magic == LIBZEP_INTERFACE_MAGIC ? &g_interface : nullptr;
}
