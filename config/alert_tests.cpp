// SPDX-License-Identifier: Apache-2.0
// The alert tests: the card sends a test SNMP trap, e-mail or page through
// one of the alert channels its configuration sets up.
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/object_ids.h"
#include "config/read_layer.h"
#include "runtime/command_line.h"
#include "runtime/guarded.h"
#include "runtime/report.h"
#include "zep/zepctlxt.h"

namespace {

// The firmware command of each test; the subcommand's own words follow it.
constexpr char kTrapTest[] = "testalert -t ";
constexpr char kEmailTest[] = "testalert -e ";
constexpr char kAlphaPageTest[] = "testalert -a ";
constexpr char kNumericPageTest[] = "testalert -n ";

// The trap entry's objects that decide whether it can be tested.
constexpr int kFirstTrap = 1;
constexpr int kLastTrap = SPCMP_INDEX_MAX;
constexpr int kValueSize = 256;

// `prefix` followed by words 1 onward as spadm_cmdcat joins them; a line that
// would pass 255 characters becomes "!?", as every over-long line does.
void buildLine(const char *prefix, int argc, char **argv, char line[SPADM_CMD_LEN]) {
  zep::runtime::CommandLine joined(prefix);
  if (argc > 1) joined.appendWords(argc - 1, argv + 1);
  joined.copyTo(line);
}

[[nodiscard]] int sendTest(const char *prefix, int argc, char **argv) {
  char line[SPADM_CMD_LEN];
  buildLine(prefix, argc, argv, line);
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  const int status = send_rec_cmd(line, reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  reply[sizeof reply - 1] = '\0';
  return spadm_cmd_exit_msg(fwCode, reply);
}

[[nodiscard]] int guarded(int (*body)(int, char **), int argc, char **argv) {
  return zep::runtime::guarded([&] { return body(argc, argv); }, zep::runtime::Failure::outOfMemory);
}

// The trap index of -i; 0 when none was given, -1 after a scanner error.
[[nodiscard]] int scanTrapIndex(int argc, char **argv) {
  optarg = nullptr;
  optind = 1;
  int index = 0;
  for (int c; (c = k3getopt(argc, argv, "i:")) != -1;) {
    if (c != 'i') return -1;
    index = static_cast<int>(std::strtol(optarg, nullptr, 10));
    if (index < kFirstTrap || index > kLastTrap) {
      spadm_msg(SPADM_MSG_ERR, "ERROR: invalid index specified. Index must be 1-16\n");
      return -1;
    }
  }
  return index;
}

[[nodiscard]] int testTrap(int argc, char **argv) {
  const int index = scanTrapIndex(argc, argv);
  if (index < 0) return SPADM_FAILURE;
  if (index == 0) {
    spadm_msg(SPADM_MSG_ERR, "ERROR: testrap requires an index parameter: testtrap -i <1-16>\n");
    return SPADM_FAILURE;
  }
  // Only the transport's failure counts: a value the firmware refuses to
  // give reads as empty, and the trap then counts as not set up.
  char enable[kValueSize] = "";
  char address[kValueSize] = "";
  int fwStatus = 0;
  if (const int status = zep::cfg::objectGet(zep::cfg::kTrapEnable.group, zep::cfg::kTrapEnable.object, index, enable,
                                             sizeof enable, &fwStatus);
      status != 0) {
    return spadm_tp_err_msg(status);
  }
  if (const int status = zep::cfg::objectGet(zep::cfg::kTrapDestination.group, zep::cfg::kTrapDestination.object, index,
                                             address, sizeof address, &fwStatus);
      status != 0) {
    return spadm_tp_err_msg(status);
  }
  if (std::strchr(enable, '1') != nullptr && address[0] != '\0') {
    return sendTest(kTrapTest, argc, argv);
  }
  return zep::runtime::reportAt(SPADM_MSG_FAIL,
                                "ERROR: trap with index %d is not configured properly.\nPlease make sure the "
                                "specified trap is configured and enabled\n",
                                index);
}

[[nodiscard]] int testEmail(int argc, char **argv) { return sendTest(kEmailTest, argc, argv); }
int testAlphaPage(int argc, char **argv) { return sendTest(kAlphaPageTest, argc, argv); }
[[nodiscard]] int testNumericPage(int argc, char **argv) { return sendTest(kNumericPageTest, argc, argv); }

}  // namespace

extern "C" ZEP_EXPORT int spadm_cmd_testtrap(int argc, char **argv) { return guarded(testTrap, argc, argv); }

extern "C" ZEP_EXPORT int spadm_cmd_testemail(int argc, char **argv) { return guarded(testEmail, argc, argv); }

extern "C" ZEP_EXPORT int spadm_cmd_testalphapage(int argc, char **argv) { return guarded(testAlphaPage, argc, argv); }

extern "C" ZEP_EXPORT int spadm_cmd_testnumpage(int argc, char **argv) { return guarded(testNumericPage, argc, argv); }
