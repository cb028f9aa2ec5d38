#include "json/capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zep::json {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file is as long as the limit from the start (its pages are only
// taken when written); its offset, shared with descriptor 1, is where the
// output ends.
bool readWritten(int fd, std::string &out) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0 || ::lseek(fd, 0, SEEK_SET) < 0) return false;
  out.resize(static_cast<std::size_t>(end));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Captured failure(const char *what) {
  Captured c;
  c.ok = false;
  c.error = std::string(what) + ": " + std::strerror(errno);
  return c;
}

}  // namespace

Captured captureStdout(const std::function<int()> &run) {
  std::fflush(stdout);
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) return failure("standard output is closed");
  Descriptor file(::memfd_create("zepctl-output", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (file.get() < 0) return failure("cannot make the output buffer");
  // A write past the limit fails instead of growing the file.
  if (::ftruncate(file.get(), static_cast<off_t>(kMaxCapturedBytes)) != 0 ||
      ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return failure("cannot bound the output buffer");
  Descriptor saved(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (saved.get() < 0) return failure("cannot keep standard output");
  if (::dup2(file.get(), STDOUT_FILENO) < 0) return failure("cannot capture standard output");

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
  if (!readWritten(file.get(), c.output)) {
    c.ok = false;
    c.error = std::string("cannot read the captured output: ") + std::strerror(errno);
  }
  c.cut = failedWrite || c.output.size() >= kMaxCapturedBytes;
  return c;
}

}  // namespace zep::json
