// SPDX-License-Identifier: Apache-2.0
// setzep: moves the managed server's clock, host name, OS name and OS type to
// the card through the controller library's host-parameter operations.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/guarded.h"
#include "zep/zepctlxt.h"

namespace {

constexpr int kTime = 1;
constexpr int kHostName = 2;
constexpr int kOsName = 4;
constexpr int kOsType = 8;
constexpr int kAll = kTime | kHostName | kOsName | kOsType;

// What one host parameter holds between reading it from the host and writing
// it to the card.
struct HostValue {
  int32_t utcTime = 0;
  int32_t offset = 0;
  uint32_t osType = 0;
  char text[256] = {};
};

// One host parameter: the library operations that read and write it and the
// words of its messages. `read`/`write` return -1 when the library lacks the
// operation, else its status.
struct HostParam {
  int bit;
  const char *readOp;
  const char *writeOp;
  const char *what;  // "getting %s from OS", "setting %s to ZEP"
  int (*read)(const LibzepInterface &, HostValue &);
  int (*write)(const LibzepInterface &, const HostValue &);
  std::string (*report)(const HostValue &);
};

constexpr int kMissing = -1;

[[gnu::format(printf, 1, 2)]] std::string formatted(const char *form, ...) {
  char text[320];
  va_list args;
  va_start(args, form);
  std::vsnprintf(text, sizeof text, form, args);
  va_end(args);
  return text;
}

// A name as the library wrote it, ended within its buffer whatever it wrote.
std::string nameLine(const char *label, const HostValue &v) {
  std::string line = label;
  line.append(v.text, std::char_traits<char>::length(v.text));
  return line + "\n";
}

const HostParam kParams[] = {
    {kTime, "GetOsTime", "SetTimeOnKorva", "time",
     [](const LibzepInterface &lib, HostValue &v) {
       return lib.GetOsTime ? lib.GetOsTime(&v.utcTime, &v.offset) : kMissing;
     },
     [](const LibzepInterface &lib, const HostValue &v) {
       return lib.SetTimeOnKorva ? lib.SetTimeOnKorva(g_tolmType, v.utcTime, v.offset) : kMissing;
     },
     [](const HostValue &v) {
       return formatted("OS utc time=0x%X offset=0x%X\n", static_cast<unsigned>(v.utcTime),
                        static_cast<unsigned>(v.offset));
     }},
    {kHostName, "GetOsHostname", "SetHostnameOnKorva", "hostname",
     [](const LibzepInterface &lib, HostValue &v) {
       if (!lib.GetOsHostname) return kMissing;
       int rc = lib.GetOsHostname(v.text);
       v.text[sizeof v.text - 1] = '\0';
       return rc;
     },
     [](const LibzepInterface &lib, const HostValue &v) {
       return lib.SetHostnameOnKorva ? lib.SetHostnameOnKorva(g_tolmType, v.text) : kMissing;
     },
     [](const HostValue &v) { return nameLine("Host Name=", v); }},
    {kOsName, "GetOsName", "SetOsNameOnKorva", "OS name",
     [](const LibzepInterface &lib, HostValue &v) {
       if (!lib.GetOsName) return kMissing;
       int rc = lib.GetOsName(v.text);
       v.text[sizeof v.text - 1] = '\0';
       return rc;
     },
     [](const LibzepInterface &lib, const HostValue &v) {
       return lib.SetOsNameOnKorva ? lib.SetOsNameOnKorva(g_tolmType, v.text) : kMissing;
     },
     [](const HostValue &v) { return nameLine("OS Name=", v); }},
    {kOsType, "GetOsType", "SetOsTypeOnKorva", "OS type",
     [](const LibzepInterface &lib, HostValue &v) { return lib.GetOsType ? lib.GetOsType(&v.osType) : kMissing; },
     [](const LibzepInterface &lib, const HostValue &v) {
       return lib.SetOsTypeOnKorva ? lib.SetOsTypeOnKorva(g_tolmType, v.osType) : kMissing;
     },
     [](const HostValue &v) { return formatted("OS Type=0x%X\n", v.osType); }},
};

[[nodiscard]] int fail(const std::string &text) {
  spadm_msg(SPADM_MSG_ERR, text.c_str());
  return SPADM_FAILURE;
}

[[nodiscard]] int invalidForOs(const char *op) {
  return fail(formatted("%s ERROR: %s function invalid for current OS\n", g_hdr, op));
}

struct Selection {
  int bits = 0;
  int displayOnly = 0;
};

// Reads the options; false after the scanner has reported a bad one.
[[nodiscard]] bool scanSelection(int argc, char **argv, Selection &sel) {
  struct Flag {
    int option;
    int bit;
  };
  static constexpr Flag kFlags[] = {{'t', kTime}, {'h', kHostName}, {'o', kOsName}, {'T', kOsType}};
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "thoTd")) != -1;) {
    if (c == 'd') {
      ++sel.displayOnly;
      continue;
    }
    bool known = false;
    for (const Flag &flag : kFlags) {
      if (flag.option == c) {
        sel.bits |= flag.bit;
        known = true;
      }
    }
    if (!known) return false;
  }
  return true;
}

// Reads one parameter from the host, notes it in the report and, unless only
// displaying, writes it to the card. 0, or 255 after a message.
[[nodiscard]] int moveParam(const LibzepInterface &lib, const HostParam &param, bool displayOnly, std::string &report) {
  HostValue value;
  int rc = param.read(lib, value);
  if (rc == kMissing) return invalidForOs(param.readOp);
  if (rc != 0) return fail(formatted("%s ERROR: getting %s from OS RC=%d\n", g_hdr, param.what, rc));
  report += param.report(value);
  if (displayOnly) return 0;
  rc = param.write(lib, value);
  if (rc == kMissing) return invalidForOs(param.writeOp);
  if (rc != 0) return fail(formatted("%s ERROR: setting %s to ZEP RC=%d\n", g_hdr, param.what, rc));
  return 0;
}

[[nodiscard]] int setzep(int argc, char **argv) {
  if (g_bRemote) {
    return fail(formatted("%s:ERROR: The setzep command is not available for remote ZEP administration.\n", "zepctl"));
  }
  Selection sel;
  if (!scanSelection(argc, argv, sel)) return SPADM_FAILURE;
  const bool korva4 = (card_type & CARD_KORVA4) != 0;
  if (korva4 && (sel.bits & kTime)) {
    return fail(formatted("%s ERROR: -t is not a valid option for the target ZEP\n", g_hdr));
  }
  int work = sel.bits != 0 ? sel.bits : (korva4 ? kAll & ~kTime : kAll);
  if (pLibzep == nullptr) return invalidForOs(kParams[0].readOp);

  // The report grows with the names it holds, so a long host or OS name is
  // shown whole rather than cut.
  std::string report;
  for (const HostParam &param : kParams) {
    if ((work & param.bit) == 0) continue;
    if (int rc = moveParam(*pLibzep, param, sel.displayOnly != 0, report); rc != 0) return rc;
  }
  spadm_msg(SPADM_MSG_OUT,
            sel.displayOnly ? "\nReading Host parameters only:\n" : "\nHost parameters written to ZEP:\n");
  spadm_msg(SPADM_MSG_OUT, report.c_str());
  return 0;
}

}  // namespace

extern "C" int spadm_cmd_setzep(int argc, char **argv) {
  return zep::runtime::guarded([&] { return setzep(argc, argv); });
}
