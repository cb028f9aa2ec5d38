#include "json/library_status.h"

#include <dlfcn.h>

#include "zep/libzep.h"

namespace zep::json {

namespace {

// The library's own statuses: 513 up to the reset status.
constexpr int kFirstStatus = ZEP_ST_NOT_OPEN;
constexpr int kLastStatus = ZEP_ST_RESETTING;

// The set-up's own words for a card that is being reset.
constexpr const char *kResetting = "The ZEP is currently being reset.";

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
  for (const std::string &line : lines)
    if (line.find(kResetting) != std::string::npos) return ZEP_ST_RESETTING;
  for (int status = kFirstStatus; status <= kLastStatus; ++status) {
    const std::string t = text ? text(status) : std::string();
    if (t.empty()) continue;
    for (const std::string &line : lines)
      if (line.find("ERROR - " + t) != std::string::npos || line == t) return status;
  }
  return std::nullopt;
}

}  // namespace zep::json
