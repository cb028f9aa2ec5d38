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

bool readAll(int fd, std::string &out) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return false;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(block, static_cast<std::size_t>(n));
  }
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
  Descriptor file(::memfd_create("zepctl-output", MFD_CLOEXEC));
  if (file.get() < 0) return failure("cannot make the output buffer");
  Descriptor saved(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (saved.get() < 0) return failure("cannot keep standard output");
  if (::dup2(file.get(), STDOUT_FILENO) < 0) return failure("cannot capture standard output");

  Captured c;
  c.result = run();
  std::fflush(stdout);
  std::clearerr(stdout);
  if (::dup2(saved.get(), STDOUT_FILENO) < 0) {
    c.ok = false;
    c.error = std::string("cannot restore standard output: ") + std::strerror(errno);
    return c;
  }
  if (!readAll(file.get(), c.output)) {
    c.ok = false;
    c.error = std::string("cannot read the captured output: ") + std::strerror(errno);
  }
  return c;
}

}  // namespace zep::json
