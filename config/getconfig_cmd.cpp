// SPDX-License-Identifier: Apache-2.0
// The getconfig subcommand: options, their combinations and the four actions
// (group list, one group, one user's entry, the configuration file).
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/read_layer.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::cfg::setMessage;

constexpr size_t kFileNameMax = 159;
constexpr size_t kNameMax = 255;

struct Options {
  std::string file, group, user;
  int index = 0;
  bool f = false, g = false, i = false, u = false, h = false;

  bool badCombination() const {
    return (i && !g) || (g && f) || (u && (g || f)) || (!g && !f && !u);
  }
};

// Scans the options; a failing option leaves its message and status, and a
// later failure replaces an earlier one.
[[nodiscard]] int scanOptions(int argc, char **argv, Options &o) {
  int status = 0;
  int c;
  while ((c = k3getopt(argc, argv, "f:pg:i:u:h")) != -1) {
    switch (c) {
      case 'f':
        o.f = true;
        if (std::strlen(optarg) > kFileNameMax) {
          setMessage("ERROR: filename too long");
          status = GETCFG_FILENAME_TOO_LONG;
        } else {
          o.file = optarg;
        }
        break;
      case 'g':
        o.g = true;
        if (std::strlen(optarg) > kNameMax) {
          setMessage("ERROR: excessive length for group name");
          status = GETCFG_NAME_TOO_LONG;
        } else {
          o.group = optarg;
        }
        break;
      case 'i':
        o.i = true;
        o.index = static_cast<int>(std::strtol(optarg, nullptr, 10));
        if (o.index < 1 || o.index > SPCMP_INDEX_MAX) {
          setMessage("ERROR: index must be between 1-16");
          status = GETCFG_BAD_INDEX;
        }
        break;
      case 'u':
        o.u = true;
        if (std::strlen(optarg) > kNameMax) {
          setMessage("ERROR: excessive length for user name");
          status = GETCFG_NAME_TOO_LONG;
        } else {
          o.user = optarg;
        }
        break;
      case 'h':
        o.h = true;
        status = getconfigDisplayGroupList();
        break;
      case 'p':
        break;
      default:
        setMessage("ERROR: unknown option, or argument");
        status = GETCFG_BAD_OPTION;
        break;
    }
  }
  return status;
}

[[nodiscard]] int showGroup(const Options &o) {
  int count = 0;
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
  if (count == 0) count = 1;
  constexpr int kUserAdminGroup = 8, kUserNameObject = 3;
  for (int index = 1; index <= count; ++index) {
    char name[256] = "";
    int fwStatus = 0;
    int status =
        zep::cfg::objectGet(kUserAdminGroup, kUserNameObject, index, name, sizeof name, &fwStatus);
    if (status != 0) {
      spadm_tp_err_msg(status);
      return GETCFG_TRANSPORT;
    }
    if (fwStatus != 0) return spadm_tp_err_msg(fwStatus);
    if (std::strncmp(name, o.user.c_str(), o.user.size()) == 0)
      return getconfigDisplayGroup("cfgUserAdmin", index);
  }
  setMessage("ERROR: username \"%s\" is not found", o.user.c_str());
  return GETCFG_USER_NOT_FOUND;
}

[[nodiscard]] int run(int argc, char **argv) {
  Options o;
  int status = scanOptions(argc, argv, o);
  if (status != 0 || o.h) return status;
  if (o.badCombination()) {
    DisplayCommandUsage("getconfig");
    return GETCFG_USAGE;
  }
  if (o.g) return showGroup(o);
  if (o.f) {
    bConfigFile = 1;
    return getconfigGenerateIniFile(o.file.c_str());
  }
  return showUser(o);
}

}  // namespace

extern "C" int spadm_cmd_getconfig(int argc, char **argv) {
  optind = 1;
  getcfgMsg[0] = '\0';
  int status;
  getOutputBuf = static_cast<char *>(std::calloc(GETCFG_OUTPUT_SIZE, 1));
  if (getOutputBuf == nullptr) {
    setMessage("ERROR: cannot malloc output buffer");
    status = GETCFG_NO_OUTPUT_BUF;
  } else {
    try {
      status = run(argc, argv);
    } catch (...) {
      setMessage("Failed to allocate memory");
      status = GETCFG_NO_MEMORY;
    }
  }
  if (status != 0 && getcfgMsg[0] != '\0') {
    spadm_msg(SPADM_MSG_ERR, getcfgMsg);
    spadm_msg(SPADM_MSG_ERR, "\n");
  }
  std::free(getOutputBuf);
  getOutputBuf = nullptr;
  return status;
}
