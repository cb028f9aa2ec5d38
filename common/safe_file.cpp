// SPDX-License-Identifier: Apache-2.0
#include "common/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <deque>
#include <utility>

namespace zep::common {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// Both bits must be set: mode 1777, as on a usual /tmp, gives true, while 0777 and 1755 give
// false. followableLink() and openForAppend() apply their owner rule in such folders alone.
bool worldWritableSticky(const struct stat &dir) {
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

// Someone who may plant a name in `dir` that the caller can trust.
bool trustedOwner(uid_t owner, const struct stat &dir) {
  return owner == geteuid() || owner == 0 || owner == dir.st_uid;
}

// Cuts at the last slash: "a/b/c" gives "a/b" and "c", "/c" gives "/" and "c", and a bare "c"
// gives "." and "c". The folder part is thus not empty on success, which openFolder() relies on
// when it looks at the first character.
bool splitPath(const std::string &path, std::string &dir, std::string &name) {
  if (path.empty() || path.back() == '/') {
    errno = path.empty() ? ENOENT : EISDIR;
    return false;
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  // These two name folders, so they fail like a path that ends in a slash.
  if (name == "." || name == "..") {
    errno = EISDIR;
    return false;
  }
  return true;
}

std::optional<std::string> readLink(int dirfd, const std::string &name, off_t size) {
  // One byte more than the size lstat gave, so that a full buffer means the text was cut. A size
  // of 0, which some kernel file systems report for links, becomes a buffer of 256.
  std::string text(static_cast<std::size_t>(size > 0 ? size : 255) + 1, '\0');
  const ssize_t n = readlinkat(dirfd, name.c_str(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  if (static_cast<std::size_t>(n) >= text.size()) {  // grew since lstat
    errno = ELOOP;
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool clearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// openat that never blocks on a FIFO and never hands out anything but a
// regular file (the one `expected` names, when given).
int openRegularAt(int dirfd, const char *name, int flags, mode_t mode, const struct stat *expected) {
  // Without O_NONBLOCK, opening a FIFO could wait for its other end. The type can be checked only
  // once the file is open, and O_NOFOLLOW makes a link as the last name fail.
  Fd fd(openat(dirfd, name, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.ok()) return -1;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode) || (expected != nullptr && !sameFile(st, *expected))) {
    // ESTALE means a regular file, but another than the caller looked at; EINVAL means some other
    // kind. Fd keeps errno when it closes on the way out.
    errno = S_ISREG(st.st_mode) ? ESTALE : EINVAL;
    return -1;
  }
  if (!clearNonBlocking(fd.get())) return -1;
  return fd.release();
}

// Eight characters from 62. A name already taken is harmless, because begin() creates with O_EXCL
// and draws again.
std::string randomSuffix() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto seed = static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(std::time(nullptr));
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] ^= static_cast<unsigned char>(seed >> (i * 3));
  }
  std::string suffix;
  // The -1 leaves out the closing NUL, so the divisor is 62: byte 200 gives index 14, the letter
  // O.
  for (unsigned char b : bytes) suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
  return suffix;
}

// Reads the link `name` of `dirfd` when it may be followed: in a
// world-writable sticky folder only a link of the caller's, root's or the
// folder owner's is. Counts it against the limit of links.
std::optional<std::string> followableLink(int dirfd, const std::string &name, const struct stat &st, int &links) {
  struct stat dir {};
  if (fstat(dirfd, &dir) != 0) return std::nullopt;
  if (worldWritableSticky(dir) && !trustedOwner(st.st_uid, dir)) {
    errno = EACCES;
    return std::nullopt;
  }
  // The caller holds the count, so links in the folders and in the last name add up across one
  // resolveTarget() call. The 40th is still followed and the 41st fails, which also ends a cycle
  // of links.
  if (++links > kMaxLinks) {
    errno = ELOOP;
    return std::nullopt;
  }
  std::optional<std::string> text = readLink(dirfd, name, st.st_size);
  if (text && text->empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  return text;
}

// Empty parts and "." are dropped, so "/a//./b" gives a and b. ".." is kept, because it must be
// looked up in the folder actually reached, which after a link may not be the one before it in the
// text.
std::deque<std::string> components(const std::string &path) {
  std::deque<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(from, slash - from);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    from = slash + 1;
  }
  return parts;
}

// O_PATH gives a descriptor that serves as a base for the *at calls without needing read
// permission on the folder.
Fd openRoot(bool absolute) { return Fd(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// The folder `path` names, walked one name at a time so that every link on
// the way is held to the rule the last name is held to.
Fd openFolder(const std::string &path, int &links) {
  Fd dir = openRoot(path[0] == '/');
  std::deque<std::string> rest = components(path);
  while (dir.ok() && !rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    struct stat st {};
    if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fd();
    if (!S_ISLNK(st.st_mode)) {
      // The argument is evaluated before reset() closes the old folder, so the lookup still has
      // its base. If the name became a link since the fstatat, the open fails instead of following
      // it. A failed open leaves dir empty and ends the loop with errno kept.
      dir.reset(openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      continue;
    }
    std::optional<std::string> link = followableLink(dir.get(), name, st, links);
    if (!link) return Fd();
    const std::deque<std::string> parts = components(*link);
    // The link's parts go ahead of the names still to walk. With "a/b/c" where b links to "../x",
    // the rest becomes "..", "x", "c", and the walk goes on from a, the folder holding the link.
    rest.insert(rest.begin(), parts.begin(), parts.end());
    if ((*link)[0] == '/') dir = openRoot(true);
  }
  return dir;
}

}  // namespace

// Returns the open folder, the last name in it and, if a file is there, its stat. Callers work
// through that descriptor, so a later rename of a folder on the path does not lead them elsewhere.
std::optional<Target> resolveTarget(const std::string &path) {
  std::string current = path;
  for (int links = 0;;) {
    Target target;
    if (!splitPath(current, target.directoryPath, target.name)) return std::nullopt;
    target.directory = openFolder(target.directoryPath, links);
    if (!target.directory.ok()) return std::nullopt;
    struct stat st {};
    if (fstatat(target.directory.get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::nullopt;
      // A missing last name is a success with `existing` unset; callers decide whether to create
      // it or report ENOENT.
      return target;
    }
    if (S_ISLNK(st.st_mode)) {
      std::optional<std::string> link = followableLink(target.directory.get(), target.name, st, links);
      if (!link) return std::nullopt;
      // A relative link counts from the folder that holds it: "x/l" pointing to "../y" becomes
      // "x/../y". The new path is then resolved from the start, with the link count carried on.
      current = (*link)[0] == '/' ? *link : target.directoryPath + "/" + *link;
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return std::nullopt;
    }
    target.existing = st;
    return target;
  }
}

int openForReading(const std::string &path) {
  std::optional<Target> target = resolveTarget(path);
  if (!target) return -1;
  if (!target->existing) {
    errno = ENOENT;
    return -1;
  }
  return openRegularAt(target->directory.get(), target->name.c_str(), O_RDONLY, 0, nullptr);
}

// Does no walk of its own: a link as the last name is refused, but links among the folders before
// it are followed by the kernel.
int openRegular(const std::string &path, int flags) { return openRegularAt(AT_FDCWD, path.c_str(), flags, 0, nullptr); }

int openForAppend(const std::string &path, mode_t mode) {
  // A name that appears between the look and the exclusive create is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<Target> target = resolveTarget(path);
    if (!target) return -1;
    const int dirfd = target->directory.get();
    if (!target->existing) {
      int fd =
          openat(dirfd, target->name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      // Success and every error but EEXIST end here. EEXIST means the name appeared after
      // resolveTarget(), so the next round treats it as an existing file.
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;
    }
    struct stat dir {};
    if (fstat(dirfd, &dir) != 0) return -1;
    if (worldWritableSticky(dir) && !trustedOwner(target->existing->st_uid, dir)) {
      errno = EACCES;
      return -1;
    }
    // Passing the stat ties the open to the file whose owner was just checked; another one under
    // that name gives ESTALE.
    return openRegularAt(dirfd, target->name.c_str(), O_WRONLY | O_APPEND, 0, &*target->existing);
  }
  errno = EEXIST;
  return -1;
}

Replacement::Replacement(Target target, Fd temp, std::string tempName)
    : target_(std::move(target)), temp_(std::move(temp)), tempName_(std::move(tempName)) {}

Replacement::Replacement(Replacement &&other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      tempName_(std::move(other.tempName_)),
      done_(other.done_) {
  // Marks the source as finished, or its destructor would unlink the temporary file that now
  // belongs to this object.
  other.done_ = true;
}

// Without a successful commit() the temporary file is removed. errno is restored so the caller
// still sees why the work failed.
Replacement::~Replacement() {
  if (done_) return;
  const int saved = errno;
  temp_.reset();
  unlinkat(target_.directory.get(), tempName_.c_str(), 0);
  errno = saved;
}

std::optional<Replacement> Replacement::begin(const std::string &path, const Options &options) {
  std::optional<Target> target = resolveTarget(path);
  if (!target) return std::nullopt;
  // For a target "log" the default gives ".log.tmp" plus eight random characters. The file is made
  // in the target's own folder, which keeps commit()'s rename within one directory.
  const std::string prefix = options.tempPrefix.empty() ? "." + target->name + ".tmp" : options.tempPrefix;
  const int dirfd = target->directory.get();
  // The file replaced keeps its bits, set before a byte is written; a new
  // one gets `mode` less the umask from the kernel.
  const bool keepOld = target->existing && options.keepExistingMode;
  // When the old bits are to be kept, the file starts closed to everyone but its maker until
  // fchmod sets them.
  const mode_t createMode = keepOld ? 0600 : options.mode;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + randomSuffix();
    Fd fd(openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
    if (!fd.ok()) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    Replacement replacement(std::move(*target), std::move(fd), std::move(name));
    if (const auto &old = replacement.existing(); old && keepOld) {
      if (fchown(replacement.fd(), old->st_uid, old->st_gid) != 0) {
        // Not ours to give away: the new file stays with its maker.
      }
      // The mask drops the set-user-ID, set-group-ID and sticky bits. On failure the destructor of
      // `replacement` removes the new file.
      if (fchmod(replacement.fd(), old->st_mode & 0777) != 0) return std::nullopt;
    }
    return replacement;
  }
  errno = EEXIST;
  return std::nullopt;
}

std::string Replacement::tempPath() const { return target_.directoryPath + "/" + tempName_; }

int Replacement::openExisting() const {
  if (!target_.existing) {
    errno = ENOENT;
    return -1;
  }
  return openRegularAt(target_.directory.get(), target_.name.c_str(), O_RDONLY, 0, &*target_.existing);
}

// A write may take only part of the bytes, so the rest is offered again. A failure can leave a
// partial temporary file, but the target is untouched until commit().
bool Replacement::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(temp_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Replacement::stillSameTarget() const {
  struct stat now {};
  if (fstatat(target_.directory.get(), target_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone since begin(): nothing is lost by putting the new file there.
    return errno == ENOENT && !target_.existing ? true : (errno = ESTALE, false);
  }
  if (!target_.existing) return S_ISREG(now.st_mode) || S_ISLNK(now.st_mode) ? true : (errno = EINVAL, false);
  // If another file was renamed onto the target since begin(), its inode differs and commit()
  // stops instead of discarding it.
  if (!sameFile(now, *target_.existing)) {
    errno = ESTALE;
    return false;
  }
  return true;
}

bool Replacement::commit() {
  if (done_) {
    errno = EBADF;
    return false;
  }
  if (temp_.ok()) {
    // The data goes to disk before the rename, so a crash does not leave the target's name on
    // contents not yet written. close() is checked because it too can report a write error.
    if (fsync(temp_.get()) != 0) return false;
    if (close(temp_.release()) != 0) return false;
  }
  if (!stillSameTarget()) return false;
  const int dirfd = target_.directory.get();
  if (renameat(dirfd, tempName_.c_str(), dirfd, target_.name.c_str()) != 0) return false;
  // Set only once the rename has worked; from here the temporary name is gone and the destructor
  // has nothing to remove.
  done_ = true;
  // The new name on the disk too; a failure here loses nothing written.
  if (Fd folder(openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder.ok()) fsync(folder.get());
  return true;
}

bool replaceFile(const std::string &path, std::string_view bytes, const Replacement::Options &options) {
  std::optional<Replacement> replacement = Replacement::begin(path, options);
  // Stops at the first step that fails; the destructor then clears up the temporary file.
  return replacement && replacement->write(bytes) && replacement->commit();
}

bool readFile(const std::string &path, std::string &bytes, std::size_t limit) {
  Fd fd(openForReading(path));
  if (!fd.ok()) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return false;
  // An early refusal by the reported size, before `bytes` is cleared. The limit itself is allowed:
  // with 10, ten bytes pass and eleven give EFBIG.
  if (static_cast<std::size_t>(st.st_size) > limit) {
    errno = EFBIG;
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Checked again on what is really read, since the file may grow or report a smaller size than
    // it yields. A failure here leaves the part already read in `bytes`.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      errno = EFBIG;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace zep::common
