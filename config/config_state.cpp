// SPDX-License-Identifier: Apache-2.0
// Run state of the config subcommand and the small helpers its routines
// share.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/config_write.h"
#include "zep/zepctlxt_runtime.h"

extern "C" {
// Keeps the globals that the config routines share, all starting null or zero, and the helpers
// built around them. setMessage only stores a text in cfgMsg, while say and sayFailure hand theirs
// to spadm_msg at once. The other helpers search the group list, hold a group's objects for the
// life of a GroupReading, and turn values into the escaped or digest form.
char *cfgMsg = nullptr;
const SpcmpGroupDesc *groupTable = nullptr;
int numGroups = 0;
int pflag = 0;
}

namespace zep::cfgw {

void setMessage(const char *form, ...) {
  if (cfgMsg == nullptr) return;
  va_list args;
  va_start(args, form);
  // A longer text is cut to fit and still terminated. The arguments must not point into cfgMsg,
  // since vsnprintf does not allow its output to overlap its input.
  std::vsnprintf(cfgMsg, CFG_MSG_SIZE, form, args);
  va_end(args);
}

int unableToAllocate() noexcept {
  setMessage("ERROR: unable to allocate memory");
  return CFG_NO_ESCAPE_MEMORY;
}

void say(const char *text) { spadm_msg(SPADM_MSG_OUT, text); }

void sayf(const char *form, ...) {
  char text[CFG_MSG_SIZE];
  va_list args;
  va_start(args, form);
  std::vsnprintf(text, sizeof text, form, args);
  va_end(args);
  say(text);
}

void sayFailure(const char *text) { spadm_msg(SPADM_MSG_FAIL, text); }

void sayFailuref(const char *form, ...) {
  char text[CFG_MSG_SIZE];
  va_list args;
  va_start(args, form);
  std::vsnprintf(text, sizeof text, form, args);
  va_end(args);
  sayFailure(text);
}

const SpcmpGroupDesc *findListedGroup(const char *name) {
  if (groupTable == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < numGroups; ++i) {
    const char *listed = groupTable[i].name;
    if (listed != nullptr && std::strcmp(listed, name) == 0) return &groupTable[i];
  }
  return nullptr;
}

// status_ is declared after objects_ and count_, so their defaults are in place before this call
// fills them. Declared first, its results would be overwritten by those defaults.
GroupReading::GroupReading(const char *group, int index)
    : status_(getconfigGetGroupObjects(group, index, &objects_, GETCFG_CAPACITY, &count_)) {}

GroupReading::~GroupReading() { getconfigGetGroupObjectsFree(objects_, count_); }

const GroupObject *GroupReading::find(const char *name) const {
  for (int i = 0; i < count_; ++i)
    if (std::strcmp(objects_[i].name, name) == 0) return &objects_[i];
  return nullptr;
}

std::string escapeValue(std::string_view value) {
  std::string escaped;
  // Room for the worst case, every character escaped, keeps the string from growing in the loop
  // and leaving copies of a secret in freed memory.
  escaped.reserve(value.size() * 2);
  for (char c : value) {
    // The backslash goes in before the character it protects: the three characters a"b become the
    // four characters a\"b.
    if (c == '\\' || c == '\'' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string digestText(const char *secret) {
  unsigned char digest[SPADM_MD5_LEN];
  char hex[2 * SPADM_MD5_LEN + 1];
  md5_encrypt(secret, digest);
  bin2hex(digest, SPADM_MD5_LEN, hex);
  std::string text(hex);
  explicit_bzero(digest, sizeof digest);
  return text;
}

bool isAnchorKey(const char *name) {
  static constexpr const char *kAnchors[] = {"cfgUserAdminUserName", "cfgTrapsDestIpAddr", "cfgDemandDialIpAddr",
                                             "cfgDialinUsrPppUserName"};
  for (const char *anchor : kAnchors)
    if (std::strcmp(anchor, name) == 0) return true;
  return false;
}

int reportExchangeFailure(int status) {
  zep::cfg::printBlankOut();
  return spadm_tp_err_msg(status);
}

}  // namespace zep::cfgw
