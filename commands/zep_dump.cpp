// SPDX-License-Identifier: Apache-2.0
// zepdump: a fixed series of firmware dump commands, each under a boxed
// header, on the screen or into a file.
#include <cstdio>
#include <cstring>

#include "commands/ops_exchange.h"
#include "runtime/guarded.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"
#include "zep/zepctlxt_ops.h"
#include "zep/zepctlxt_runtime.h"

namespace {

// Its failure texts have always been built in 320 bytes.
constexpr std::size_t kDumpMessageSize = 320;

constexpr char kHeaderForm[] =
    "\n/*******************************************************************\n"
    "*   %s\n"
    "********************************************************************/\n";

// The title box holds its name between a blank starred line and a lone star.
constexpr char kTitle[] = "\n*   zepdump command\n*";

// The sections of every dump, in order; the sensor section only on cards
// that have the sensors.
struct DumpSection {
  const char *command;
  bool korva3Only;
};

constexpr DumpSection kSections[] = {
    {"getsysinfo", false}, {"coredump", false},   {"memmap", false},
    {"netstat", false},    {"getssninfo", false}, {"getk3sensors", true},
};

[[nodiscard]] bool writeAll(FILE *file, const char *text) {
  const int length = static_cast<int>(std::strlen(text));
  return spadm_write(file, text, length) == length;
}

[[nodiscard]] int dumpFileFailure() {
  return zep::runtime::reportCut(kDumpMessageSize, "%s ERROR: writing dump file.\n", g_hdr);
}

// The library's word for a failed exchange, then whatever reply came back.
[[nodiscard]] int transportFailure(int status, const char *reply, FILE *file) {
  char text[320] = "";
  if (pLibzep == nullptr || pLibzep->errorText == nullptr || pLibzep->errorText(status, text, sizeof text) != 0) {
    boundedFormat(text, sizeof text, "Transport: ERROR: (RC=%d)", status);
  }
  text[sizeof text - 1] = '\0';
  spadm_msg(SPADM_MSG_ERR, text);
  spadm_msg(SPADM_MSG_ERR, "\n");
  const bool written = file == nullptr || writeAll(file, reply);
  spadm_msg(SPADM_MSG_ERR, reply);
  return written ? status : dumpFileFailure();
}

[[nodiscard]] int dump(int argc, char **argv) {
  const char *fileName = nullptr;
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "f:")) != -1;) {
    if (c != 'f') return SPADM_FAILURE;
    fileName = optarg;
  }
  FILE *file = nullptr;
  if (fileName != nullptr) {
    file = spadm_open(fileName, "w");
    if (file == nullptr) {
      return zep::runtime::reportCut(kDumpMessageSize, "%s ERROR: cannot open file \"%s\"\n", g_hdr, fileName);
    }
  }
  int result = tolmcdump_print_header(kTitle, file);
  if (result == 0) {
    for (const DumpSection &section : kSections) {
      if (section.korva3Only && card_type != CARD_KORVA3) continue;
      result = tolmcdump_cmd(section.command, file);
    }
  }
  if (file != nullptr) spadm_close(file);
  return result;
}

}  // namespace

extern "C" int tolmcdump_print_header(const char *name, FILE *file) {
  char header[320];
  boundedFormat(header, sizeof header, kHeaderForm, name);
  if (file == nullptr) {
    spadm_msg(SPADM_MSG_OUT, header);
    return 0;
  }
  if (writeAll(file, header)) return 0;
  return zep::runtime::reportCut(kDumpMessageSize, "%s ERROR: could not write header for \"%s\" command\n", g_hdr,
                                 name);
}

extern "C" int tolmcdump_cmd(const char *command, FILE *file) {
  if (int rc = tolmcdump_print_header(command, file); rc != 0) return rc;
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  int status = send_rec_cmd(command, reply, &fwCode);
  reply[sizeof reply - 1] = '\0';
  if (status != 0) return transportFailure(status, reply, file);
  if (file == nullptr) {
    spadm_msg(SPADM_MSG_OUT, reply);
  } else if (!writeAll(file, reply)) {
    return dumpFileFailure();
  }
  return fwCode;
}

extern "C" int spadm_cmd_tolmcdump(int argc, char **argv) {
  return zep::runtime::guarded([&] { return dump(argc, argv); });
}
