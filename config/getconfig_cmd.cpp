// SPDX-License-Identifier: Apache-2.0
// The getconfig subcommand: options, their combinations and the four actions
// (group list, one group, one user's entry, the configuration file).
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/getconfig_options.h"
#include "config/object_ids.h"
#include "config/read_layer.h"
#include "runtime/guarded.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::cfg::setMessage;

using Options = zep::cfg::GetconfigOptions;

// Runs getconfig from its arguments to a final status. The entry point clears getcfgMsg, provides
// getOutputBuf for the length of the run and calls run, which scans the options, refuses bad
// combinations and starts one action. Failures come back as a status, often with a text in
// getcfgMsg that the entry point prints at the end. keepMessage gives the option scanner a way to
// store its texts there, passed as an argument so that a percent sign in them is not read as a
// format.
void keepMessage(const char *text) { setMessage("%s", text); }

// Scans the options; a failing option leaves its message and status, and a
// later failure replaces an earlier one.
[[nodiscard]] int scanOptions(int argc, char **argv, Options &o) {
  const zep::xt::OptionGrammar<Options> grammar{zep::cfg::kGetconfigOptions, zep::cfg::kGetconfigUnknownOption,
                                                GETCFG_BAD_OPTION, keepMessage};
  return zep::xt::scanOptionRows(argc, argv, grammar, o);
}

[[nodiscard]] int showGroup(const Options &o) {
  int count = 0;
  // Looked up even when -i is given, so an unknown group ends here with the lookup's own message.
  int status = getconfigGetGroupIndexMax(o.group.c_str(), &count);
  if (status != 0) return status;
  if (o.i) return getconfigDisplayGroup(o.group.c_str(), o.index);
  if (count > 1) {
    setMessage("ERROR: -i <index> required for indexed group set");
    return GETCFG_INDEX_LOOKUP;
  }
  return getconfigDisplayGroup(o.group.c_str(), 0);
}

// The first entry of cfgUserAdmin whose user name begins with the given name.
[[nodiscard]] int showUser(const Options &o) {
  int count = 0;
  if (getconfigGetGroupIndexMax("cfgUserAdmin", &count) != 0) {
    setMessage("ERROR: getting getGroupIndexMax");
    return GETCFG_INDEX_LOOKUP;
  }
  // A group that reports no index count is still asked for entry 1.
  if (count == 0) count = 1;
  for (int index = 1; index <= count; ++index) {
    char name[256] = "";
    int fwStatus = 0;
    int status =
        zep::cfg::objectGet(zep::cfg::kUserName.group, zep::cfg::kUserName.object, index, name, sizeof name, &fwStatus);
    if (status != 0) {
      spadm_tp_err_msg(status);
      return GETCFG_TRANSPORT;
    }
    if (fwStatus != 0) return spadm_tp_err_msg(fwStatus);
    // Only the length of the given name is compared, so "ro" matches "root"; among several matches
    // the lowest index wins.
    if (std::strncmp(name, o.user.c_str(), o.user.size()) == 0) return getconfigDisplayGroup("cfgUserAdmin", index);
  }
  setMessage("ERROR: username \"%s\" is not found", o.user.c_str());
  return GETCFG_USER_NOT_FOUND;
}

[[nodiscard]] int run(int argc, char **argv) {
  Options o;
  int status = scanOptions(argc, argv, o);
  // -h has done its work during the scan. It must leave before the combination check, which would
  // refuse -h on its own.
  if (status != 0 || o.h) return status;
  if (o.badCombination()) {
    DisplayCommandUsage("getconfig");
    return GETCFG_USAGE;
  }
  if (o.g) return showGroup(o);
  if (o.f) {
    // Set before the file is generated: under numbered access the object reading then prints no
    // error for an entry the card refuses, which the generator skips.
    bConfigFile = 1;
    return getconfigGenerateIniFile(o.file.c_str());
  }
  // The combination check has left exactly one of -g, -f and -u, so this is the -u case.
  return showUser(o);
}

}  // namespace

extern "C" int spadm_cmd_getconfig(int argc, char **argv) {
  // optind is global and keeps its place from an earlier scan; each run has to start again at the
  // first argument.
  optind = 1;
  getcfgMsg[0] = '\0';
  int status;
  getOutputBuf = static_cast<char *>(std::calloc(GETCFG_OUTPUT_SIZE, 1));
  if (getOutputBuf == nullptr) {
    setMessage("ERROR: cannot malloc output buffer");
    status = GETCFG_NO_OUTPUT_BUF;
  } else {
    status = zep::runtime::guarded([&] { return run(argc, argv); }, zep::cfg::failedToAllocate);
  }
  if (status != 0 && getcfgMsg[0] != '\0') {
    spadm_msg(SPADM_MSG_ERR, getcfgMsg);
    spadm_msg(SPADM_MSG_ERR, "\n");
  }
  std::free(getOutputBuf);
  getOutputBuf = nullptr;
  return status;
}
