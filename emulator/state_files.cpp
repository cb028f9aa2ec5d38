// SPDX-License-Identifier: Apache-2.0
#include "emulator/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/fd.h"
#include "emulator/card.h"

namespace zep::emu {

namespace {

constexpr mode_t kPrivateDirectory = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kParentDirectory = 0755;

using common::Fd;

std::string failure(const std::string &path, const char *what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

// Makes the missing directories on the way to `directory`, the last one
// private; a directory made by someone else meanwhile is checked after.
bool makeMissing(const std::string &directory) {
  for (std::size_t slash = directory.find('/', 1); slash != std::string::npos; slash = directory.find('/', slash + 1)) {
    const std::string parent = directory.substr(0, slash);
    if (::mkdir(parent.c_str(), kParentDirectory) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir(directory.c_str(), kPrivateDirectory) == 0 || errno == EEXIST;
}

std::string otherOwner(const std::string &path, uid_t owner) {
  return path + " belongs to another user (uid " + std::to_string(owner) + ")";
}

// Whether a directory holds nothing, or a card: one that holds other things
// is not the card's own and is not ours to close (a home, /var/lib ...).
bool emptyOrACard(const std::string &directory) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(directory, ec);
  if (ec) return false;
  if (entries == std::filesystem::directory_iterator()) return true;
  return std::filesystem::exists(std::filesystem::path(directory) / std::string(Card::kDatabaseName), ec);
}

// "a/b/" and "a/b" are one directory; the slash would also make lstat look
// through a symlink.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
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
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile));
    if (fd.get() >= 0) return ::fchmod(fd.get(), kPrivateFile) == 0 ? "" : failure(path, "cannot make it private");
    if (errno != EEXIST) return failure(path, "cannot create");
    if (::lstat(path.c_str(), &st) != 0) return failure(path, "cannot inspect");
  }
  if (S_ISLNK(st.st_mode)) return path + " is a symlink";
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
  if (st.st_uid != ::geteuid()) return otherOwner(path, st.st_uid);
  if ((st.st_mode & 07777) != kPrivateFile && ::chmod(path.c_str(), kPrivateFile) != 0)
    return failure(path, "cannot make it private");
  return "";
}

}  // namespace

std::string makePrivateDirectory(const std::string &given, CreateMissing create) {
  if (given.empty()) return "no state directory given";
  const std::string directory = withoutTrailingSlashes(given);
  struct stat link {};
  if (::lstat(directory.c_str(), &link) != 0) {
    if (errno != ENOENT || create == CreateMissing::kNo) return failure(directory, "cannot inspect");
    if (!makeMissing(directory)) return failure(directory, "cannot create");
    if (::lstat(directory.c_str(), &link) != 0) return failure(directory, "cannot inspect");
  }
  // A symlink of another user could be pointed elsewhere at any time.
  if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid())
    return directory + " is a symlink of another user (uid " + std::to_string(link.st_uid) + ")";
  Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return failure(directory, "is not a directory one can open");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(directory, "cannot inspect");
  if (st.st_uid != ::geteuid()) return otherOwner(directory, st.st_uid);
  if ((st.st_mode & 07777) == kPrivateDirectory) return "";
  if ((st.st_mode & S_ISVTX) != 0) return directory + " is a shared directory (sticky bit); give one of the card's own";
  if (!emptyOrACard(directory))
    return directory + " may be entered by others and holds files but no card; give a new or empty directory";
  if (::fchmod(fd.get(), kPrivateDirectory) != 0) return failure(directory, "cannot make it private");
  return "";
}

std::string makePrivateDatabaseFiles(const std::string &path) {
  if (std::string problem = makePrivateFile(path, true); !problem.empty()) return problem;
  for (const char *suffix : {"-wal", "-shm", "-journal"})
    if (std::string problem = makePrivateFile(path + suffix, false); !problem.empty()) return problem;
  return "";
}

}  // namespace zep::emu
