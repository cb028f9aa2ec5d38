// SPDX-License-Identifier: Apache-2.0
#include "commands/log_paging.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "runtime/report.h"
#include "xt/bounded_format.h"
#include "xt/platform_table.h"
#include "zep/zepctlxt_runtime.h"

namespace zep::logs {

namespace {
// The platform type whose firmware takes the log commands without "-R".
constexpr int kPlainFormPlatform = static_cast<int>(zep::xt::kSharedZepType);
}  // namespace

// Base 0 lets the prefix pick the radix: "0x10" gives 16, "010" gives 8. Null or text without
// leading digits gives 0, and anything after the digits is ignored.
uint32_t readNumber(const char *text) {
  if (text == nullptr) return 0;
  const char *p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // A sign before another sign or blank is not a number.
  if (*p == '-' || *p == '+' || std::isspace(static_cast<unsigned char>(*p))) return 0;
  errno = 0;
  unsigned long long magnitude = std::strtoull(p, nullptr, 0);
  // The limit is checked before the sign is applied, so "-5000000000" also ends at UINT32_MAX.
  if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
  auto value = static_cast<uint32_t>(magnitude);
  // Negation wraps modulo 2^32: "-1" becomes 4294967295.
  return negative ? static_cast<uint32_t>(0u - value) : value;
}

void FreeDeleter::operator()(char *block) const { std::free(block); }

// The block comes zero-filled from calloc, which is why the deleter uses free; a failed allocation
// yields an empty Buffer.
Buffer allocateBuffer(std::size_t size) { return Buffer(static_cast<char *>(std::calloc(size, 1))); }

// `reply` must hold SPADM_REPLY_LEN bytes. On false, `status` carries what the message function
// returned, ready to be the command's result.
bool exchange(const std::string &line, char *reply, int &status) {
  reply[0] = '\0';
  int fwCode = 0;
  int transport = send_rec_cmd(line.c_str(), reply, &fwCode);
  if (transport != 0) {
    status = spadm_tp_err_msg(transport);
    return false;
  }
  reply[SPADM_REPLY_LEN - 1] = '\0';
  if (fwCode != 0) {
    status = spadm_cmd_exit_msg(fwCode, reply);
    return false;
  }
  status = 0;
  return true;
}

// Only q or Q stops the listing; end of input counts as going on.
bool morePrompt() {
  spadm_msg(SPADM_MSG_OUT, "[more]");
  int c = std::getchar();
  if (c == 'q' || c == 'Q') {
    spadm_msg(SPADM_MSG_OUT, "\r       ");
    return false;
  }
  spadm_msg(SPADM_MSG_OUT, "\r");
  return true;
}

int reportError(const char *what) { return zep::runtime::report("%s%s", g_hdr, what); }

// `raw` is left untouched when the type query fails, so test the result first.
bool platformTakesRawForm(bool &raw) {
  int type = 0;
  if (GetZepPFType(&type) != 0) return false;
  raw = type != kPlainFormPlatform;
  return true;
}

}  // namespace zep::logs
