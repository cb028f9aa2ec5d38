// SPDX-License-Identifier: Apache-2.0
// A second local user for tests that run as root: an action done in a child
// that has become nobody (65534), and the file targets such a user plants.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace zeptest {

inline constexpr uid_t kNobody = 65534;

// Runs `action` in a child process as nobody; true when it returned true.
// The child is killed (and false returned) when it takes more than 10 s.
bool asNobody(const std::function<bool()> &action);

// Kinds of path a test plants in place of an output or input file.
enum class Planted {
  fifo,         // a named pipe
  device,       // a character device like /dev/null (mknod 1,3)
  foreignLink,  // a symbolic link owned by nobody in a sticky 1777 folder
  ownLink,      // a symbolic link of root's own in the same folder
};

const char *plantedName(Planted kind);

// Plants `kind` at `path`; links point at `victim`. True on success.
bool plant(Planted kind, const std::string &path, const std::string &victim);

// "fifo", "char", "link", "file", "dir", "none" or "other", without following links.
std::string fileKind(const std::string &path);

// Makes `path` a folder anyone may add to, with the sticky bit (as /tmp is),
// and lets nobody through its parent.
bool makeSharedFolder(const std::string &path);

}  // namespace zeptest
