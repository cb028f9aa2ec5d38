// SPDX-License-Identifier: Apache-2.0
#include "json/library_status.h"

#include <dlfcn.h>

#include "zep/libzep.h"

namespace zep::json {

namespace {

// The library's own statuses: 513 up to the reset status.
constexpr int kFirstStatus = ZEP_ST_NOT_OPEN;
constexpr int kLastStatus = ZEP_ST_RESETTING;

// Texts the tool prints for a library status other than the library's
// fixed ones: the set-up's own words for a card that is being reset, and
// the remote card's login answers (the library forgets them when the
// transport closes, before the host could ask for them).
struct Phrase {
  const char *text;
  int status;
};
constexpr Phrase kPhrases[] = {
    {"The ZEP is currently being reset.", ZEP_ST_RESETTING},
    {"login refused for user ", ZEP_ST_AUTH},
    {"locked out", ZEP_ST_LOCKED},
};

}  // namespace

StatusText loadedLibraryTexts() {
  void *handle = ::dlopen("libzep4.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return [](int) { return std::string(); };
  using GetInterface = LibzepInterface *(*)(int);
  auto get = reinterpret_cast<GetInterface>(::dlsym(handle, "libzepGetInterface"));
  LibzepInterface *lib = get != nullptr ? get(LIBZEP_INTERFACE_MAGIC) : nullptr;
  // The handle stays open: the extension holds the library anyway.
  if (lib == nullptr || lib->errorText == nullptr) return [](int) { return std::string(); };
  return [lib](int status) {
    char text[256] = {};
    if (lib->errorText(status, text, sizeof text) != ZEP_ST_OK) return std::string();
    return std::string(text);
  };
}

std::optional<int> libraryStatus(const std::vector<std::string> &lines, const StatusText &text) {
  for (const Phrase &p : kPhrases)
    for (const std::string &line : lines)
      if (line.find(p.text) != std::string::npos) return p.status;
  for (int status = kFirstStatus; status <= kLastStatus; ++status) {
    std::string t = text ? text(status) : std::string();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    // Short texts would match by chance.
    if (t.size() < 8) continue;
    for (const std::string &line : lines)
      if (line.find(t) != std::string::npos) return status;
  }
  return std::nullopt;
}

}  // namespace zep::json
