// configRemovePasswordsFromFile (config -f file -p): the secret lines of an
// applied configuration file removed, every other line kept byte for byte.
//
// The copy goes to a temporary file made exclusively beside the file (never
// through a link, never a fixed name), with the file's permission bits and
// owner, and is renamed over the file: the file is replaced whole or, on any
// failure, left as it was and the temporary file removed.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config_write.h"

namespace {

using zep::cfgw::setMessage;

struct StdioCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

// The temporary copy; removed unless it has been renamed over the file.
class TempFile {
 public:
  explicit TempFile(const std::string &directory) : name_(directory + "/.spadmpw.XXXXXX") {
    int fd = mkostemp(name_.data(), O_CLOEXEC);
    if (fd < 0) return;
    file_ = fdopen(fd, "w");
    if (file_ == nullptr) {
      close(fd);
      unlink(name_.c_str());
    }
  }
  ~TempFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!kept_) unlink(name_.c_str());
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  bool ok() const { return file_ != nullptr; }
  std::FILE *stream() const { return file_; }
  const std::string &name() const { return name_; }
  // Flushes to the disk and closes; false when anything of the copy is lost.
  bool finish() {
    bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
  }
  void keep() { kept_ = true; }

 private:
  std::string name_;
  std::FILE *file_ = nullptr;
  bool kept_ = false;
};

// The file's permission bits and owner carry over to its replacement.
void takeOver(const TempFile &temp, const struct stat &original) {
  const int fd = fileno(temp.stream());
  if (fchown(fd, original.st_uid, original.st_gid) != 0) {
    // Not ours to give away: the copy stays with its maker.
  }
  fchmod(fd, original.st_mode & 07777);
}

std::string directoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies every line whose number is not in `lines` (ascending), counting lines
// as the file reader does. The number of lines left out, or -1 after a write
// or read that failed (reported).
int copyLines(std::FILE *in, const char *path, const TempFile &temp, const std::vector<int> &lines) {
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
    if (std::fwrite(line, 1, static_cast<size_t>(length), temp.stream()) != static_cast<size_t>(length)) {
      setMessage("Failed to write to file: %s", temp.name().c_str());
      return -1;
    }
  }
  if (std::ferror(in)) {
    setMessage("Unable to open file for reading: %s", path);
    return -1;
  }
  return removed;
}

int removeLines(const char *path, const int *lines, int count) {
  if (count < 1 || lines == nullptr || path == nullptr || std::strlen(path) > INIFILE_PATH_MAX)
    return CFG_SECRETS_NOT_REMOVED;
  std::vector<int> sorted(lines, lines + count);
  std::sort(sorted.begin(), sorted.end());

  // A link is followed to the file it names, which is the one replaced.
  char resolved[PATH_MAX];
  int fd = realpath(path, resolved) != nullptr ? open(resolved, O_RDONLY | O_CLOEXEC) : -1;
  struct stat original{};
  if (fd >= 0 && (fstat(fd, &original) != 0 || !S_ISREG(original.st_mode))) {
    close(fd);
    fd = -1;
  }
  StdioFile in(fd >= 0 ? fdopen(fd, "r") : nullptr);
  if (!in) {
    if (fd >= 0) close(fd);
    setMessage("Unable to open file for reading: %s", path);
    return CFG_SECRETS_NOT_REMOVED;
  }
  const std::string target(resolved);
  TempFile temp(directoryOf(target));
  if (!temp.ok()) {
    setMessage("Unable to open file for reading: %s", temp.name().c_str());
    return CFG_SECRETS_NOT_REMOVED;
  }
  takeOver(temp, original);
  int removed = copyLines(in.get(), path, temp, sorted);
  if (removed < 0) return CFG_SECRETS_NOT_REMOVED;
  if (!temp.finish()) {
    setMessage("Failed to write to file: %s", temp.name().c_str());
    return CFG_SECRETS_NOT_REMOVED;
  }
  if (std::rename(temp.name().c_str(), target.c_str()) != 0) {
    setMessage("Failed to rename file %s -> %s", temp.name().c_str(), path);
    return CFG_SECRETS_NOT_REMOVED;
  }
  temp.keep();
  setMessage("%d lines removed from config file\n", removed);
  return 0;
}

}  // namespace

extern "C" int configRemovePasswordsFromFile(const char *path, const int *lines, int count) {
  int status;
  try {
    status = removeLines(path, lines, count);
  } catch (...) {
    setMessage("Failed to allocate memory for reading config file");
    status = CFG_SECRETS_NOT_REMOVED;
  }
  zep::cfg::printBlankOut();
  if (status == 0) zep::cfgw::say("Configuration file validated successfully");
  return status;
}
