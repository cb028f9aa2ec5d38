// SPDX-License-Identifier: Apache-2.0
// selftest_status: reads the self-test state, waits for a running test when
// asked to, and tells the outcome from the power-on self-test error codes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "runtime/guarded.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_runtime.h"
#include "zep/zepctlxt_ssl.h"

namespace {

constexpr int kNotRun = 0;
constexpr int kRunning = 2;
constexpr int kPollWait = 2;
constexpr int kDefaultLimit = 60;
constexpr size_t kPropertyBuffer = 100;

// The power-on self-test error codes, in the order they are read.
constexpr const char *kPostCodes[] = {"POST_ERRCODE", "D_EXT_POST_ERRCODE"};

// The first line of the reply: "<state> <code> <text>\n", both numbers
// hexadecimal; the rest of the reply is the detail shown with -v.
struct StatusReply {
  unsigned state = 0;
  std::string text;
  std::string detail;
};

std::optional<StatusReply> parseReply(const std::string &reply) {
  const size_t end = reply.find('\n');
  if (end == std::string::npos) return std::nullopt;
  const std::string first = reply.substr(0, end);
  const size_t gap1 = first.find(' ');
  const size_t gap2 = gap1 == std::string::npos ? gap1 : first.find(' ', gap1 + 1);
  if (gap2 == std::string::npos) return std::nullopt;
  char *stop = nullptr;
  StatusReply parsed;
  parsed.state = static_cast<unsigned>(std::strtoul(first.c_str(), &stop, 16));
  if (stop != first.c_str() + gap1 || gap1 == 0) return std::nullopt;
  parsed.text = first.substr(gap2 + 1);
  parsed.detail = reply.substr(end + 1);
  return parsed;
}

struct Options {
  std::string line = "selftest_status";
  bool verbose = false;
  bool poll = false;
  int limit = kDefaultLimit;
};

// Sends one query; the transport status, the reply in `reply`.
[[nodiscard]] int query(const Options &options, std::string &reply) {
  char text[SPADM_REPLY_LEN];
  text[0] = '\0';
  int fwCode = 0;
  // The firmware's code says nothing the reply does not: it is not looked at.
  const int status = send_rec_cmd(options.line.c_str(), text, &fwCode);
  text[sizeof text - 1] = '\0';
  reply = text;
  return status;
}

[[nodiscard]] int reportOutcome(const StatusReply &status, const Options &options) {
  if (status.state == kNotRun) {
    spadm_msg(SPADM_MSG_OUT, "Test Info\n0x0\nSelftest task has not yet been run.\n");
    return 0;
  }
  if (status.state == kRunning) {
    if (options.poll) {
      char text[SPADM_CMD_LEN];
      boundedFormat(text, sizeof text, "Test Fail\n0x%x\nTimeout waiting for selftest task completion.\n",
                    static_cast<unsigned>(-1));
      spadm_msg(SPADM_MSG_ERR, text);
    } else {
      spadm_msg(SPADM_MSG_ERR, "Test Info\n0x0\nSelftest is still executing.\n");
    }
    return SPADM_FAILURE;
  }
  for (const char *property : kPostCodes) {
    int code = 0;
    if (test_prop(property, &code) != 0) return SPADM_FAILURE;
    if (code == 0) continue;
    char number[32];
    boundedFormat(number, sizeof number, "%d\n", code);
    std::string cause = "ERROR.." + status.text + "\n";
    spadm_msg(SPADM_MSG_ERR, "Test Fail\n");
    spadm_msg(SPADM_MSG_ERR, number);
    spadm_msg(SPADM_MSG_ERR, cause.c_str());
    return SPADM_FAILURE;
  }
  spadm_msg(SPADM_MSG_OUT, "Test Pass");
  return 0;
}

[[nodiscard]] int sendClear(Options &options) {
  options.line += " -c";
  std::string reply;
  const int status = query(options, reply);
  if (status != 0) return spadm_tp_err_msg(status);
  return 0;
}

[[nodiscard]] int run(int argc, char **argv) {
  Options options;
  optind = 1;
  for (int c; (c = k3getopt(argc, argv, "vpt:c")) != -1;) {
    switch (c) {
      case 'v':
        options.line += " -v";
        options.verbose = true;
        break;
      case 'p': options.poll = true; break;
      case 't': options.limit = static_cast<int>(std::strtol(optarg, nullptr, 10)); break;
      case 'c': return sendClear(options);
      default: return SPADM_FAILURE;
    }
  }
  std::optional<StatusReply> status;
  for (;;) {
    std::string reply;
    if (const int rc = query(options, reply); rc != 0) return spadm_tp_err_msg(rc);
    status = parseReply(reply);
    if (!status) {
      return zep::runtime::report("%s ERROR: unreadable selftest status reply\n", g_hdr);
    }
    if (options.verbose) spadm_msg(SPADM_MSG_OUT, status->detail.c_str());
    spadm_delay(kPollWait);
    options.limit -= kPollWait;
    if (!(options.limit > 0 && status->state == kRunning && options.poll)) break;
  }
  return reportOutcome(*status, options);
}

}  // namespace

extern "C" ZEP_EXPORT int test_prop(const char *name, int *value) {
  char line[kPropertyBuffer];
  boundedFormat(line, sizeof line, "propget %s", name);
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  const int status = k3debug_cmd(line, reply, &fwCode);
  // The property is read from a buffer of this size; a longer reply is cut.
  reply[kPropertyBuffer - 1] = '\0';
  const char *equals = status == 0 && fwCode == 0 ? std::strchr(reply, '=') : nullptr;
  if (equals == nullptr) {
    return zep::runtime::reportCut(kPropertyBuffer, "%s Test Fail\n0x%x\nERROR reading %s property.\n", g_hdr,
                                   static_cast<unsigned>(-2), name);
  }
  *value = static_cast<int>(std::strtoul(equals + 1, nullptr, 16));
  return 0;
}

extern "C" ZEP_EXPORT int spadm_cmd_selftest_status(int argc, char **argv) {
  return zep::runtime::guarded([&] { return run(argc, argv); }, zep::runtime::Failure::outOfMemory);
}
