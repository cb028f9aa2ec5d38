// SPDX-License-Identifier: Apache-2.0
#include "support/other_user.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace zeptest {

// Gives a test run as root the obstacles a second user could leave in the way of a program. Work
// that must be owned by nobody runs in a forked child, whose exit status carries the bool back: 0
// for true, 1 for false, 2 when the change of user failed. A timeout, a signal or a failed fork
// also reads as false.
bool asNobody(const std::function<bool()> &action) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The group goes first: after setuid the process no longer has the privilege to change it.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(action() ? 0 : 1);
  }
  int status = 0;
  for (int waited = 0; waited < 1000; ++waited) {  // 10 s in 10 ms steps
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    struct timespec pause {
      0, 10'000'000
    };
    nanosleep(&pause, nullptr);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return false;
}

const char *plantedName(Planted kind) {
  switch (kind) {
    case Planted::fifo: return "a FIFO";
    case Planted::device: return "a character device";
    case Planted::foreignLink: return "a link planted by nobody";
    case Planted::ownLink: return "a link of root's own";
  }
  return "?";
}

bool plant(Planted kind, const std::string &path, const std::string &victim) {
  switch (kind) {
    case Planted::fifo: return mkfifo(path.c_str(), 0666) == 0;
    case Planted::device: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // Made in the child because a symbolic link belongs to the user who creates it.
    case Planted::foreignLink: return asNobody([&] { return symlink(victim.c_str(), path.c_str()) == 0; });
    case Planted::ownLink: return symlink(victim.c_str(), path.c_str()) == 0;
  }
  return false;
}

std::string fileKind(const std::string &path) {
  struct stat st {};
  // lstat reports on a link itself, even when its target is missing.
  if (lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "char";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISDIR(st.st_mode)) return "dir";
  return "other";
}

bool makeSharedFolder(const std::string &path) {
  const std::string parent = path.substr(0, path.rfind('/'));
  if (!parent.empty() && chmod(parent.c_str(), 0711) != 0) return false;  // nobody may pass through
  // mkdir's mode is cut by the umask, so chmod sets the full 01777; it also resets a folder that
  // already existed.
  return (mkdir(path.c_str(), 01777) == 0 || errno == EEXIST) && chmod(path.c_str(), 01777) == 0;
}

}  // namespace zeptest
