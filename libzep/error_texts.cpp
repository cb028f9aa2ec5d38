// SPDX-License-Identifier: Apache-2.0
#include "libzep/error_texts.h"

#include "zep/libzep.h"

namespace zep::lib {

namespace {

// Pairs the library's numeric statuses with fixed English texts and finds one by a linear search.
// The texts are string literals, so a returned pointer needs no freeing and stays valid while the
// library is loaded.
struct StatusText {
  int status;
  const char *text;
};

// The search compares the status field, so rows may stand in any order; if a status appeared
// twice, the first row would win.
constexpr StatusText kTexts[] = {
    {ZEP_ST_OK, "success"},
    {ZEP_ST_NOT_OPEN, "no transport to the controller is open"},
    {ZEP_ST_BAD_ARGUMENT, "invalid argument to the controller library"},
    {ZEP_ST_IO, "I/O error on the controller's state or a local file"},
    {ZEP_ST_PROTOCOL, "unexpected message from the controller"},
    {ZEP_ST_CONNECT, "remote controller unreachable"},
    {ZEP_ST_TLS, "TLS failure with the remote controller"},
    {ZEP_ST_AUTH, "login refused by the controller"},
    {ZEP_ST_TIMEOUT, "no answer from the controller in time"},
    {ZEP_ST_NOT_FOUND, "no such file or object on the controller"},
    {ZEP_ST_TOO_LARGE, "request or reply too large"},
    {ZEP_ST_STATE, "the controller's state cannot be opened"},
    {ZEP_ST_NOT_CONFIGURED, "remote transport used before it was configured"},
    {ZEP_ST_HOST_KEY, "the remote controller's identity has changed"},
    {ZEP_ST_LOCKED, "logins locked out after repeated failures"},
    {ZEP_ST_DENIED, "the login lacks the privilege for this request"},
    {ZEP_ST_REFUSED, "connection refused by the remote controller"},
    {ZEP_ST_NO_REMOTE, "remote transport not available in this build"},
    {ZEP_ST_RESETTING, "controller is being reset"},
};

}  // namespace

const char *statusText(int status) {
  for (const StatusText &t : kTexts)
    if (t.status == status) return t.text;
  // The null matters to errorText in the function table, which turns it into ZEP_ST_NOT_FOUND.
  return nullptr;
}

}  // namespace zep::lib
