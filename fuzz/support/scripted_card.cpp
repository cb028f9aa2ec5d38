// SPDX-License-Identifier: Apache-2.0
#include "fuzz/support/scripted_card.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "zep/libzep.h"
#include "zep/zepctlxt.h"

namespace zep::fuzz {

namespace {

// What is left of the input: a cursor over the fuzzer's bytes.
struct Script {
  const std::uint8_t *data = nullptr;
  std::size_t size = 0;
  int exchanges = 0;

  bool empty() const { return size == 0; }
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // One reply: a length byte pair, then that many bytes (cut at what is left).
  std::string_view text() {
    std::size_t length = byte();
    length = length << 4 | (byte() & 0x0f);
    if (length > size) length = size;
    std::string_view taken(reinterpret_cast<const char *>(data), length);
    data += length;
    size -= length;
    return taken;
  }
};

Script g_script;

constexpr int kFirmwareFailure = 1;
constexpr int kTransportFailure = ZEP_ST_IO;

// Copies a reply the way the controller library does: cut to the buffer and
// always ended by a NUL.
void copyReply(std::string_view text, char *buffer, int capacity) {
  if (capacity <= 0) return;
  std::size_t room = static_cast<std::size_t>(capacity) - 1;
  std::size_t length = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// The first byte of every answer chooses its kind: mostly a reply with code
// 0, sometimes a firmware code or a transport failure.
int answer(char *buffer, int capacity, int *code) {
  ++g_script.exchanges;
  if (g_script.empty()) {
    copyReply("", buffer, capacity);
    *code = kFirmwareFailure;
    return 0;
  }
  const std::uint8_t kind = g_script.byte();
  copyReply(g_script.text(), buffer, capacity);
  if (kind == 0xfe) return kTransportFailure;
  *code = kind == 0xff ? kFirmwareFailure : 0;
  return 0;
}

int sendRecCmd(int, const char *, char *reply, int replySize, int *fwCode) {
  *fwCode = 0;
  return answer(reply, replySize, fwCode);
}

int objectIdGet(int, int, int, int, char *buf, int bufSize, int *fwStatus) {
  *fwStatus = 0;
  return answer(buf, bufSize, fwStatus);
}

int errorText(int status, char *buf, int bufSize) {
  std::snprintf(buf, static_cast<std::size_t>(bufSize), "scripted failure %d", status);
  return 0;
}

LibzepInterface g_interface = [] {
  LibzepInterface library{};
  library.sendRecCmd = sendRecCmd;
  library.objectIdGet = objectIdGet;
  library.errorText = errorText;
  return library;
}();

}  // namespace

void installScriptedCard(const std::uint8_t *data, std::size_t size) {
  static const bool once = [] {
    std::freopen("/dev/null", "r", stdin);
    return true;
  }();
  (void)once;
  g_script = Script{data, size, 0};
  pLibzep = &g_interface;
  g_verbo = 0;
  g_log = 0;
}

std::string takeRest() {
  std::string rest(reinterpret_cast<const char *>(g_script.data), g_script.size);
  g_script.data += g_script.size;
  g_script.size = 0;
  return rest;
}

unsigned takeChoice(unsigned bound) { return bound == 0 ? 0 : g_script.byte() % bound; }

int exchanges() { return g_script.exchanges; }

}  // namespace zep::fuzz
