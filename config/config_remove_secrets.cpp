// SPDX-License-Identifier: Apache-2.0
// configRemovePasswordsFromFile (config -f file -p): the secret lines of an
// applied configuration file removed, every other line kept byte for byte.
//
// The file is replaced through the safe file routine: the copy goes to a
// temporary file made exclusively beside the file (never through a link that
// another user planted, never a fixed name), with the file's permission bits
// and owner, and is renamed over the file: the file is replaced whole or, on
// any failure, left as it was and the temporary file removed. The file copied
// is the file the path named when the configuration was read (device and
// inode), read through the descriptor the replacement checked, and the rename
// is refused when the path names another file by then.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "common/stdio_file.h"
#include "config/config_file.h"
#include "config/config_write.h"
#include "runtime/guarded.h"

namespace {

using zep::cfgw::setMessage;
using zep::common::Replacement;

using zep::common::StdioFile;

[[nodiscard]] bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies every line whose number is not in `lines` (ascending), counting lines
// as the file reader does. The number of lines left out, or -1 after a write
// or read that failed (reported).
[[nodiscard]] int copyLines(std::FILE *in, const char *path, Replacement &temp, const std::vector<int> &lines) {
  char *line = nullptr;
  size_t capacity = 0;
  struct Release {
    char *&line;
    size_t &capacity;
    ~Release() {
      if (line != nullptr) explicit_bzero(line, capacity);  // it held secrets
      std::free(line);
    }
  } release{line, capacity};
  int number = 0, removed = 0;
  auto next = lines.begin();
  ssize_t length;
  while ((length = getline(&line, &capacity, in)) > 0) {
    ++number;
    while (next != lines.end() && *next < number) ++next;
    if (next != lines.end() && *next == number) {
      ++removed;
      continue;
    }
    if (!temp.write(std::string_view(line, static_cast<size_t>(length)))) {
      setMessage("Failed to write to file: %s", temp.tempPath().c_str());
      return -1;
    }
  }
  if (std::ferror(in)) {
    setMessage("Unable to open file for reading: %s", path);
    return -1;
  }
  return removed;
}

// The file to rewrite, read through the replacement's own look at it; none
// (reported) when it cannot be read or is not the file applied.
StdioFile openCopied(const char *path, const Replacement &temp, const zep::cfgw::AppliedFile &applied) {
  const auto &existing = temp.existing();
  const bool same = existing && (!applied.checked || (applied.identity && sameFile(*existing, *applied.identity)));
  int fd = same ? temp.openExisting() : -1;
  StdioFile in(fd >= 0 ? fdopen(fd, "r") : nullptr);
  if (!in) {
    if (fd >= 0) close(fd);
    setMessage("Unable to open file for reading: %s", path);
  }
  return in;
}

[[nodiscard]] int removeLines(const char *path, const int *lines, int count, const zep::cfgw::AppliedFile &applied) {
  if (count < 1 || lines == nullptr || path == nullptr || std::strlen(path) > INIFILE_PATH_MAX)
    return CFG_SECRETS_NOT_REMOVED;
  std::vector<int> sorted(lines, lines + count);
  std::sort(sorted.begin(), sorted.end());

  Replacement::Options options;
  options.mode = 0600;
  options.tempPrefix = ".spadmpw.";
  std::optional<Replacement> temp = Replacement::begin(path, options);
  if (!temp) {
    setMessage("Unable to open file for reading: %s", path);
    return CFG_SECRETS_NOT_REMOVED;
  }
  StdioFile in = openCopied(path, *temp, applied);
  if (!in) return CFG_SECRETS_NOT_REMOVED;
  int removed = copyLines(in.get(), path, *temp, sorted);
  if (removed < 0) return CFG_SECRETS_NOT_REMOVED;
  if (!temp->commit()) {
    setMessage("Failed to rename file %s -> %s", temp->tempPath().c_str(), path);
    return CFG_SECRETS_NOT_REMOVED;
  }
  setMessage("%d lines removed from config file\n", removed);
  return 0;
}

}  // namespace

namespace zep::cfgw {

std::optional<struct stat> fileIdentity(const char *path) {
  if (path == nullptr) return std::nullopt;
  std::optional<zep::common::Target> target = zep::common::resolveTarget(path);
  if (!target) return std::nullopt;
  return target->existing;
}

int removeSecretLines(const char *path, const int *lines, int count, const AppliedFile &applied) {
  const int status = zep::runtime::guarded([&] { return removeLines(path, lines, count, applied); },
                                           [] {
                                             setMessage("Failed to allocate memory for reading config file");
                                             return CFG_SECRETS_NOT_REMOVED;
                                           });
  zep::cfg::printBlankOut();
  if (status == 0) say("Configuration file validated successfully");
  return status;
}

}  // namespace zep::cfgw

extern "C" int configRemovePasswordsFromFile(const char *path, const int *lines, int count) {
  return zep::cfgw::removeSecretLines(path, lines, count, {});
}
