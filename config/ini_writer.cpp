// Saving an INI file (inifileSave).
//
// The text goes to a temporary file beside the target, which is renamed over
// the target only once every byte is written and the file is closed: a failed
// save leaves an existing file as it was, never half written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "config/ini_records.h"

namespace {

std::string render(const InifileFile *file) {
  std::string text;
  bool first = true;
  for (const InifileSection *s = file->firstSection; s != nullptr; s = s->next) {
    if (!first) text += '\n';
    first = false;
    if (s->name[0] == '\0') continue;
    text += '[';
    text += s->name;
    text += "]\n";
    for (const InifileKey *k = s->firstKey; k != nullptr; k = k->next) {
      if (k->name[0] == '\0') continue;
      text += k->name;
      text += '=';
      text += k->value;
      text += '\n';
    }
  }
  return text;
}

// A symbolic link is saved through: the file it names is replaced, the link kept.
std::string targetOf(const char *path) {
  struct stat st {};
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) != nullptr) return resolved;
  }
  return path;
}

// The mode a newly created file would get, or the mode of the file replaced.
mode_t modeFor(const std::string &target) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class TempFile {
 public:
  explicit TempFile(const std::string &target) : path_(target + ".XXXXXX") {
    fd_ = mkstemp(path_.data());
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!kept_) unlink(path_.c_str());
  }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool closeFile() {
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0;
  }
  bool renameTo(const std::string &target) {
    kept_ = rename(path_.c_str(), target.c_str()) == 0;
    return kept_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

int save(const InifileFile *file, const char *path) {
  std::string text = render(file);
  std::string target = targetOf(path);
  // Replacing by rename needs no write permission on the old file; refuse as
  // writing it in place would.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0)
    return INIFILE_ERR_WRITE;
  TempFile temp(target);
  if (!temp.ok()) return INIFILE_ERR_WRITE;
  if (fchmod(temp.fd(), modeFor(target)) != 0) return INIFILE_ERR_WRITE;
  if (!writeAll(temp.fd(), text) || fsync(temp.fd()) != 0) return INIFILE_ERR_WRITE;
  if (!temp.closeFile()) return INIFILE_ERR_WRITE;
  if (!temp.renameTo(target)) return INIFILE_ERR_WRITE;
  return INIFILE_OK;
}

}  // namespace

extern "C" int inifileSave(InifileFile *file, const char *path) {
  if (file == nullptr) return INIFILE_ERR_HANDLE;
  if (!zep::ini::isFile(file)) return INIFILE_ERR_TAG;
  if (path == nullptr || path[0] == '\0') return INIFILE_ERR_WRITE;
  try {
    return save(file, path);
  } catch (const std::bad_alloc &) {
    return INIFILE_ERR_WRITE;
  }
}
