// SPDX-License-Identifier: Apache-2.0
#include "emulator/curl_easy.h"

namespace zep::emu::curl {

namespace {

// libcurl's global set-up is not thread-safe: done once, before any handle.
bool started() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

}  // namespace

Easy makeEasy(const char *protocols) {
  if (!started()) return nullptr;
  Easy easy(curl_easy_init());
  if (!easy) return nullptr;
  CURL *h = easy.get();
  if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_PROXY, "") != CURLE_OK || curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK) {
    return nullptr;
  }
  return easy;
}

}  // namespace zep::emu::curl
