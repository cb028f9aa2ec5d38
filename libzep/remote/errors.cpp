// SPDX-License-Identifier: Apache-2.0
#include "libzep/remote/errors.h"

#include <cstdio>
#include <utility>

#include "zep/libzep.h"

namespace zep::remote {
namespace {

// Statuses only the remote transport gives; the others keep the library's
// own texts unless a remote failure of that status has its detail here.
struct StatusText {
  // A row is found by its status, so the order of the table does not matter.
  int status;
  const char* text;
};

constexpr StatusText kTexts[] = {
    {ZEP_ST_PROTOCOL, "the remote controller sent an unexpected message"},
    {ZEP_ST_CONNECT, "remote controller unreachable"},
    {ZEP_ST_TLS, "TLS failure with the remote controller"},
    {ZEP_ST_AUTH, "login refused by the remote controller"},
    {ZEP_ST_TIMEOUT, "no answer from the remote controller in time"},
    {ZEP_ST_TOO_LARGE, "request or reply larger than the protocol allows"},
    {ZEP_ST_NOT_CONFIGURED, "remote transport used before it was configured"},
    {ZEP_ST_HOST_KEY, "the remote controller's certificate has changed"},
    {ZEP_ST_LOCKED, "logins from this address are locked out for a while"},
    {ZEP_ST_DENIED, "the remote controller refused the request: the login lacks the privilege"},
    {ZEP_ST_REFUSED, "connection refused by the remote controller"},
};

// There is one slot for the whole process, and each new failure replaces the one before it.
struct LastError {
  int status = 0;
  std::string detail;
} g_last;

}  // namespace

// Returning the status lets callers record and leave in one statement, as in "return fail(...)".
int fail(int status, std::string detail) {
  g_last = {status, std::move(detail)};
  return status;
}

void clearError() { g_last = {}; }

// A detail kept for a different status stays, so clearing one kind of failure does not lose the
// text of another.
void clearError(int status) {
  if (g_last.status == status) g_last = {};
}

bool errorText(int status, char* buf, int capacity) {
  if (buf == nullptr || capacity <= 0) return false;
  // The detail is used only for the status it was recorded with; an older status gets its plain
  // text from the table. The empty check also covers the cleared state, where status is 0.
  if (status == g_last.status && !g_last.detail.empty()) {
    // snprintf cuts a long text to capacity - 1 characters and always ends it with a null. The
    // "%s" keeps a percent sign in the detail from being read as a format.
    std::snprintf(buf, static_cast<size_t>(capacity), "%s", g_last.detail.c_str());
    return true;
  }
  for (const auto& row : kTexts) {
    if (row.status == status) {
      std::snprintf(buf, static_cast<size_t>(capacity), "%s", row.text);
      return true;
    }
  }
  return false;
}

}  // namespace zep::remote
