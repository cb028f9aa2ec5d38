// SPDX-License-Identifier: Apache-2.0
#include "json/capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "common/temp_file.h"

namespace zep::json {

namespace {

using common::Fd;

// The file is as long as the limit from the start (its pages are only
// taken when written); its offset, shared with descriptor 1, is where the
// output ends. The written part is mapped, not read into a copy.
bool mapWritten(int fd, Captured &c) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0) return false;
  if (end == 0) return true;
  const auto size = static_cast<std::size_t>(end);
  void *address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return false;
  c.mapping = MappedOutput(address, size);
  c.output = c.mapping.text();
  return true;
}

Captured failure(const char *what) {
  Captured c;
  c.ok = false;
  c.error = std::string(what) + ": " + std::strerror(errno);
  return c;
}

}  // namespace

MappedOutput::~MappedOutput() {
  if (address_ != nullptr) ::munmap(address_, size_);
}

Captured captureStdout(const std::function<int()> &run) {
  std::fflush(stdout);
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) return failure("standard output is closed");
  const common::TempFile file("zepctl-output", true);
  if (!file.ok()) return failure("cannot make the output buffer");
  // A write past the limit fails instead of growing the file.
  if (::ftruncate(file.fd(), static_cast<off_t>(kMaxCapturedBytes)) != 0 ||
      ::fcntl(file.fd(), F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return failure("cannot bound the output buffer");
  Fd saved(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (saved.get() < 0) return failure("cannot keep standard output");
  if (::dup2(file.fd(), STDOUT_FILENO) < 0) return failure("cannot capture standard output");

  Captured c;
  c.result = run();
  std::fflush(stdout);
  // The only write that fails on the file is one past the limit.
  const bool failedWrite = std::ferror(stdout) != 0;
  std::clearerr(stdout);
  if (::dup2(saved.get(), STDOUT_FILENO) < 0) {
    c.ok = false;
    c.error = std::string("cannot restore standard output: ") + std::strerror(errno);
    return c;
  }
  if (!mapWritten(file.fd(), c)) {
    c.ok = false;
    c.error = std::string("cannot read the captured output: ") + std::strerror(errno);
  }
  c.cut = failedWrite || c.output.size() >= kMaxCapturedBytes;
  return c;
}

}  // namespace zep::json
