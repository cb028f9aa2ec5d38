#include "emulator/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zep::emu {

namespace {

constexpr mode_t kPrivateDirectory = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kParentDirectory = 0755;

// Closes its descriptor when it goes.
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

std::string failure(const std::string &path, const char *what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

// Makes the missing directories on the way to `directory`, the last one
// private; a directory made by someone else meanwhile is checked after.
bool makeMissing(const std::string &directory) {
  for (std::size_t slash = directory.find('/', 1); slash != std::string::npos;
       slash = directory.find('/', slash + 1)) {
    const std::string parent = directory.substr(0, slash);
    if (::mkdir(parent.c_str(), kParentDirectory) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir(directory.c_str(), kPrivateDirectory) == 0 || errno == EEXIST;
}

// Mode 0600 (or 0700) on a file of the caller's, through its descriptor.
std::string makePrivate(int fd, const std::string &path, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(path, "cannot inspect");
  if (st.st_uid != ::geteuid()) return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return failure(path, "cannot make it private");
  return "";
}

// Checked and changed by name, never opened: closing any descriptor of a
// database file drops every lock this process's SQLite connections hold on
// it. No one else can swap the name meanwhile, as the directory is private.
std::string makePrivateFile(const std::string &path, bool create) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return failure(path, "cannot inspect");
    if (!create) return "";
    // A new file has no locks to lose: it is made 0600 from the start.
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile));
    if (fd.get() >= 0) return makePrivate(fd.get(), path, kPrivateFile);
    if (errno != EEXIST) return failure(path, "cannot create");
    if (::lstat(path.c_str(), &st) != 0) return failure(path, "cannot inspect");
  }
  if (S_ISLNK(st.st_mode)) return path + " is a symlink";
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
  if (st.st_uid != ::geteuid()) return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & 07777) != kPrivateFile && ::chmod(path.c_str(), kPrivateFile) != 0)
    return failure(path, "cannot make it private");
  return "";
}

}  // namespace

std::string makePrivateDirectory(const std::string &directory, CreateMissing create) {
  if (directory.empty()) return "no state directory given";
  struct stat link {};
  if (::lstat(directory.c_str(), &link) != 0) {
    if (errno != ENOENT || create == CreateMissing::kNo) return failure(directory, "cannot inspect");
    if (!makeMissing(directory)) return failure(directory, "cannot create");
    if (::lstat(directory.c_str(), &link) != 0) return failure(directory, "cannot inspect");
  }
  // A symlink of another user could be pointed elsewhere at any time.
  if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid())
    return directory + " is a symlink of another user (uid " + std::to_string(link.st_uid) + ")";
  Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return failure(directory, "is not a directory one can open");
  return makePrivate(fd.get(), directory, kPrivateDirectory);
}

std::string makePrivateDatabaseFiles(const std::string &path) {
  if (std::string problem = makePrivateFile(path, true); !problem.empty()) return problem;
  for (const char *suffix : {"-wal", "-shm", "-journal"})
    if (std::string problem = makePrivateFile(path + suffix, false); !problem.empty()) return problem;
  return "";
}

}  // namespace zep::emu
