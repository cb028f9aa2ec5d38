// SPDX-License-Identifier: Apache-2.0
// localauthenable: whether the card lets local OS accounts log in, kept in
// cfgZepSecAuthLocalOsEnable; only firmware before 3.20 has the setting.
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include "commands/ops_exchange.h"
#include "config/object_ids.h"
#include "runtime/firmware_version.h"
#include "runtime/guarded.h"
#include "runtime/object_read.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt.h"

namespace {

constexpr char kLastVersionWithSetting[] = "3.20";

// The words a user may give and the value each stores.
struct Choice {
  const char *word;
  const char *value;
};
constexpr Choice kChoices[] = {{"TRUE", "TRUE"}, {"true", "TRUE"}, {"FALSE", "FALSE"}, {"false", "FALSE"}};

// Stored values that read as enabled; anything else is disabled.
constexpr const char *kEnabledValues[] = {"TRUE", "1", "true"};

// The version in a "NAME=3.19" reply: the text after the first '=' up to the
// next one; none when there is no '=' or no number after it.
std::optional<std::string_view> versionText(std::string_view reply) {
  const size_t first = reply.find('=');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view version = reply.substr(first + 1);
  version = version.substr(0, version.find('='));
  const size_t start = version.find_first_not_of(" \t");
  if (start == std::string_view::npos || !std::isdigit(static_cast<unsigned char>(version[start]))) {
    return std::nullopt;
  }
  return version;
}

[[nodiscard]] int usage() {
  return zep::runtime::report("%s ERROR: Usage: zepctl  localauthenable [<TRUE | FALSE>]\n", g_hdr);
}

// 0 when the firmware still has the setting; otherwise the reported status.
[[nodiscard]] int checkFirmware() {
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  int status = send_rec_cmd("k3debug propget FIRMWARE_REVISION", reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  reply[sizeof reply - 1] = '\0';
  if (fwCode != 0 && reply[0] == '\0') {
    return spadm_cmd_exit_msg(fwCode, "ERROR: Could not determine target firmware version");
  }
  const auto version = versionText(reply);
  if (!version) return zep::runtime::report("%s ERROR: Could not determine target firmware version\n", g_hdr);
  // Numbered parts, as every firmware version check compares them.
  if (zep::runtime::compareFirmwareVersions(*version, kLastVersionWithSetting) >= 0) {
    return zep::ops::reportFailure("ERROR: This command is not supported in ZEP firmware 3.20 and later\n");
  }
  return 0;
}

[[nodiscard]] int showSetting() {
  const auto read =
      zep::runtime::readObject<10>(zep::cfg::kAuthLocalOsEnable.group, zep::cfg::kAuthLocalOsEnable.object);
  if (read.status != 0) return spadm_tp_err_msg(read.status);
  if (read.fwStatus != 0) {
    return zep::runtime::report("%s FIRMWARE: Failure reading localauthenable internal setting.\n", g_hdr);
  }
  bool enabled = false;
  for (const char *word : kEnabledValues) enabled = enabled || std::strcmp(read.value, word) == 0;
  char text[SPADM_CMD_LEN];
  boundedFormat(text, sizeof text, "localauthenable setting is %s\n", enabled ? "TRUE" : "FALSE");
  spadm_msg(SPADM_MSG_OUT, text);
  return 0;
}

[[nodiscard]] int storeSetting(const char *word) {
  const Choice *choice = nullptr;
  for (const Choice &c : kChoices) {
    if (std::strcmp(c.word, word) == 0) choice = &c;
  }
  if (choice == nullptr) return usage();
  int fwStatus = 0;
  int status = pLibzep->objectIdSet(g_tolmType, zep::cfg::kAuthLocalOsEnable.group, zep::cfg::kAuthLocalOsEnable.object,
                                    0, choice->value, &fwStatus);
  if (status != 0) return spadm_tp_err_msg(status);
  if (fwStatus != 0) return zep::runtime::report("%s FIRMWARE: Failure writing localauthenable setting.\n", g_hdr);
  return 0;
}

[[nodiscard]] int localauthenable(int argc, char **argv) {
  if (int rc = checkFirmware(); rc != 0) return rc;
  if (pLibzep == nullptr || pLibzep->objectIdGet == nullptr || pLibzep->objectIdSet == nullptr) {
    return spadm_tp_err_msg(ZEP_ST_NOT_OPEN);
  }
  if (argc <= 1) return showSetting();
  if (argc == 2) return storeSetting(argv[1]);
  return usage();
}

}  // namespace

extern "C" int spadm_cmd_localauthenable(int argc, char **argv) {
  return zep::runtime::guarded([&] { return localauthenable(argc, argv); });
}
