// SPDX-License-Identifier: Apache-2.0
// Thin file and memory wrappers the handlers use, so the extension's own
// file handling can be followed through one set of names.
//
// Files go through the safe file routine. Mode "r" opens only a regular file
// (a FIFO or device is refused without blocking); "a" appends as the debug
// log does; "w" writes a temporary file beside the target that spadm_close
// renames over it, so the target is never a FIFO, a device or a link another
// user planted in a shared sticky directory, and is replaced whole.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "common/safe_file.h"
#include "runtime/guarded.h"
#include "zep/zepctlxt_runtime.h"

namespace {

using zep::common::Replacement;

// The files opened with "w", by stream, until spadm_close renames them.
struct PendingReplacements {
  std::mutex lock;
  std::map<FILE *, Replacement> byStream;
};

PendingReplacements &pending() {
  static PendingReplacements files;
  return files;
}

FILE *streamOf(int fd, const char *mode) {
  if (fd < 0) return nullptr;
  FILE *file = fdopen(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

FILE *openReplacement(const char *path) {
  std::optional<Replacement> replacement = Replacement::begin(path);
  if (!replacement) return nullptr;
  FILE *file = fdopen(replacement->fd(), "w");
  if (file == nullptr) return nullptr;
  (void)replacement->releaseFd();  // the stream has it now
  PendingReplacements &files = pending();
  std::lock_guard<std::mutex> hold(files.lock);
  files.byStream.emplace(file, std::move(*replacement));
  return file;
}

std::optional<Replacement> takePending(FILE *file) {
  PendingReplacements &files = pending();
  std::lock_guard<std::mutex> hold(files.lock);
  auto found = files.byStream.find(file);
  if (found == files.byStream.end()) return std::nullopt;
  std::optional<Replacement> replacement(std::move(found->second));
  files.byStream.erase(found);
  return replacement;
}

}  // namespace

extern "C" FILE *spadm_open(const char *path, const char *mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return zep::runtime::guarded(
      [&]() -> FILE * {
        switch (mode[0]) {
          case 'r': return streamOf(zep::common::openForReading(path), mode);
          case 'a': return streamOf(zep::common::openForAppend(path, 0666), mode);
          case 'w': return openReplacement(path);
          default: return nullptr;
        }
      },
      []() -> FILE * { return nullptr; });
}

extern "C" int spadm_close(FILE *file) {
  if (file == nullptr) return 0;
  std::optional<Replacement> replacement = takePending(file);
  if (!replacement) {
    std::fclose(file);
    return 0;
  }
  // The target is replaced only by a file that is whole on the disk.
  const bool written = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  // A replacement that cannot be put in place leaves the target as it was.
  if (std::fclose(file) == 0 && written) (void)replacement->commit();
  return 0;
}

extern "C" int spadm_read(FILE *file, void *buffer, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), file));
}

extern "C" int spadm_write(FILE *file, const void *bytes, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(count), file));
}

extern "C" void *spadm_malloc(int size) {
  if (size < 0) return nullptr;
  return std::malloc(static_cast<size_t>(size));
}

extern "C" void spadm_free(void *block) { std::free(block); }
