// SPDX-License-Identifier: Apache-2.0
// Questions the handlers put to the firmware: debug properties, the firmware
// version (and whether it is new enough for a command) and the platform type.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/bounded_copy.h"
#include "config/object_ids.h"
#include "runtime/firmware_version.h"
#include "runtime/object_read.h"
#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_runtime.h"

namespace {

constexpr char kNoVersion[] = "ERROR: Could not return target firmware version.";

// Copies at most `limit` characters of `text` to `out` and ends it there.
void copyCut(char *out, std::string_view text, size_t limit) { zep::common::boundedCopy(text, out, limit + 1); }

// The text after the first '=' up to the next '=' or the end; nothing when
// the reply holds no '='.
[[nodiscard]] bool versionText(std::string_view reply, std::string_view &version) {
  const size_t eq = reply.find('=');
  if (eq == std::string_view::npos) return false;
  version = reply.substr(eq + 1);
  version = version.substr(0, version.find('='));
  return true;
}

}  // namespace

extern "C" int k3debug_cmd(const char *subcommand, char *out, int *fwCode) {
  char line[SPADM_CMD_LEN];
  boundedFormat(line, sizeof line, "k3debug %s", subcommand);
  char reply[SPADM_REPLY_LEN] = "";
  int code = 0;
  const int status = send_rec_cmd(line, reply, &code);
  if (status == 0) {
    *fwCode = code;
    reply[sizeof reply - 1] = '\0';
    std::memcpy(out, reply, std::strlen(reply) + 1);
  }
  return status;
}

extern "C" int getTolmcFwVersion(char *out, int full) {
  out[0] = '\0';
  char reply[SPADM_REPLY_LEN] = "";
  int fwCode = 0;
  const int status = send_rec_cmd(full ? "k3debug fwver -b" : "k3debug fwver ", reply, &fwCode);
  if (status != 0 || fwCode != 0) return 1;
  reply[sizeof reply - 1] = '\0';
  const std::string_view text(reply);
  if (full) {
    // Room is left for the line end and the terminating NUL.
    copyCut(out, text, SPADM_FWVER_LEN - 2);
    std::strcat(out, "\n");
    return 0;
  }
  const size_t eq = text.find('=');
  if (eq != std::string_view::npos) copyCut(out, text.substr(eq + 1), SPADM_FWVER_LEN - 1);
  return 0;
}

extern "C" int verifyZepFwVer(const char *lowest) {
  char reply[SPADM_REPLY_LEN] = "";
  int fwCode = 0;
  const int status = send_rec_cmd("k3debug propget FIRMWARE_REVISION", reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  reply[sizeof reply - 1] = '\0';
  std::string_view version;
  if ((fwCode != 0 && reply[0] == '\0') || !versionText(reply, version)) {
    // Without a version text there is nothing to compare; the check must not
    // pass, even when the firmware called its answer a success.
    std::strcpy(reply, kNoVersion);
    return spadm_cmd_exit_msg(fwCode != 0 ? fwCode : SPADM_FAILURE, reply);
  }
  if (zep::runtime::compareFirmwareVersions(version, lowest) >= 0) return 0;
  return zep::runtime::report("ERROR: This command is only supported on ZEP firmware version %s or later.\n", lowest);
}

extern "C" int GetZepPFType(int *type) {
  const auto read = zep::runtime::readObject<80>(zep::cfg::kZepType.group, zep::cfg::kZepType.object);
  if (read.ok()) {
    *type = static_cast<int>(std::strtoul(read.value, nullptr, 16));
    return 0;
  }
  return zep::runtime::report("%s ERROR: objectIdGet failure for pfTypeStr RC = %d\n", g_hdr, read.fwStatus);
}
