// SPDX-License-Identifier: Apache-2.0
// The card's transfers that go through libcurl (its alert mail, its firmware
// fetch): one owned easy handle per transfer, set up alike.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace zep::emu::curl {

struct EasyCleanup {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListFree {
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using List = std::unique_ptr<curl_slist, ListFree>;

// A handle limited to `protocols` ("smtp,smtps"), with no proxy from the
// environment, no signals (the daemon serves cards from many threads) and no
// redirection; null when libcurl cannot be started.
Easy makeEasy(const char *protocols);

}  // namespace zep::emu::curl
