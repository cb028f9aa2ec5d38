// SPDX-License-Identifier: Apache-2.0
// Files we write, and files we read a secret from, whatever the directory they
// are in (/tmp, a team's share) and whoever else can write to it.
//
// A path names a target only through links that a careful kernel would follow:
// in a world-writable sticky directory a symbolic link (the last name or a
// directory on the way) is followed only when its owner is the caller, root
// or the directory's owner. The target must be a
// regular file or not exist; a FIFO, a device, a socket or a directory is
// refused without being opened for writing (and a FIFO as input is refused
// without blocking). A refusal sets errno (EACCES for a link not followed,
// EINVAL for a target that is not a regular file) and reads to the caller like
// a file that cannot be opened.
//
// A file is replaced through a temporary file created exclusively in the
// target's own directory, written, flushed to the disk and renamed over the
// target; it is removed on every failure. The name replaced is checked to
// still be the file seen when the replacement began.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/fd.h"

namespace zep::common {

// Where a path leads once its links are followed (as above): the directory,
// open, and the last name in it.
struct Target {
  Fd directory;
  std::string directoryPath;            // as reached, for messages and temporary names
  std::string name;                     // never empty, never "." or ".."
  std::optional<struct stat> existing;  // the file there now (lstat), if any
};

// The target of `path`, or nothing with errno set (refusals as above).
std::optional<Target> resolveTarget(const std::string &path);

// Opens an existing regular file for reading: a FIFO or device is refused
// without blocking. -1 with errno set.
[[nodiscard]] int openForReading(const std::string &path);

// open(path, flags | O_NOFOLLOW) that never blocks on a FIFO and gives only a
// regular file (errno EINVAL for anything else); for a path that must not be
// a link at all. -1 with errno set.
[[nodiscard]] int openRegular(const std::string &path, int flags);

// Opens for appending, creating the file (O_EXCL, `mode`) when it does not
// exist. An existing file in a world-writable sticky directory must belong
// to the caller or to the directory's owner, as the kernel's protected
// regular files rule has it. -1 with errno set.
[[nodiscard]] int openForAppend(const std::string &path, mode_t mode);

// A file being replaced. begin() checks the target and creates the temporary
// file; write to fd(); commit() flushes, closes and renames. The temporary
// file is removed unless commit() succeeded.
class Replacement {
 public:
  struct Options {
    // Permission bits of a new file (the umask applies). A file replaced
    // keeps its own bits and, when the caller may give it, its owner.
    mode_t mode = 0666;
    // False: a file replaced gets `mode` too (a key that must stay private).
    bool keepExistingMode = true;
    // Leading part of the temporary file's name; a random suffix follows.
    std::string tempPrefix;  // empty: "." + the target's name + ".tmp"
  };

  // Nothing, with errno set, when the target is refused or the temporary
  // file cannot be made.
  static std::optional<Replacement> begin(const std::string &path, const Options &options);
  static std::optional<Replacement> begin(const std::string &path) { return begin(path, Options{}); }

  Replacement(Replacement &&) noexcept;
  Replacement &operator=(Replacement &&) = delete;
  Replacement(const Replacement &) = delete;
  Replacement &operator=(const Replacement &) = delete;
  ~Replacement();

  [[nodiscard]] int fd() const { return temp_.get(); }
  // The temporary file's path, for messages.
  std::string tempPath() const;
  // The file replaced, if one exists (as seen by begin()).
  const std::optional<struct stat> &existing() const { return target_.existing; }
  // Opens the file being replaced for reading, refused when it is no longer
  // the file begin() saw. -1 with errno set.
  [[nodiscard]] int openExisting() const;

  [[nodiscard]] bool write(std::string_view bytes);
  // Hands the temporary file's descriptor to the caller, who writes, flushes
  // to the disk and closes it before commit() (which then only renames).
  [[nodiscard]] int releaseFd() { return temp_.release(); }
  // fsync, close, rename over the target. False (errno set) when any of them
  // fails or the target's name now names another file than at begin().
  [[nodiscard]] bool commit();

 private:
  Replacement(Target target, Fd temp, std::string tempName);
  [[nodiscard]] bool stillSameTarget() const;

  Target target_;
  Fd temp_;
  std::string tempName_;
  bool done_ = false;
};

// The whole of `bytes` as the new content of `path`. False with errno set.
[[nodiscard]] bool replaceFile(const std::string &path, std::string_view bytes, const Replacement::Options &options);
inline bool replaceFile(const std::string &path, std::string_view bytes) {
  return replaceFile(path, bytes, Replacement::Options{});
}

// Reads a whole regular file of at most `limit` bytes (refusals as for
// openForReading; EFBIG beyond the limit). False with errno set.
[[nodiscard]] bool readFile(const std::string &path, std::string &bytes, std::size_t limit);

}  // namespace zep::common
