// SPDX-License-Identifier: Apache-2.0
// A temporary file with no name: in memory, gone with its last descriptor,
// never reachable through a path another user could plant or open, and
// closed across exec so no program the tool runs inherits it.
#pragma once

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/fd.h"

namespace zep::common {

class TempFile {
 public:
  // `name` is only what /proc shows. A sealable file can have its size
  // fixed later (F_ADD_SEALS). ok() is false, with errno set, on a failure.
  explicit TempFile(const char *name, bool sealable = false)
      : fd_(::memfd_create(name, MFD_CLOEXEC | (sealable ? MFD_ALLOW_SEALING : 0u))) {}

  bool ok() const { return fd_.ok(); }
  int fd() const { return fd_.get(); }

  // The whole content from the start, whatever the file offset; false with
  // errno set on a failed read.
  bool readAll(std::string &out) const {
    out.clear();
    char buffer[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      out.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  Fd fd_;
};

}  // namespace zep::common
