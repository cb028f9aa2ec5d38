// SPDX-License-Identifier: Apache-2.0
// The card's state directory and database files are private to the user
// who runs the card: they hold password digests and clear-text passwords.
// Both checks hold whatever the umask, and refuse what another user could
// have planted.
#pragma once

#include <string>

namespace zep::emu {

enum class CreateMissing { kNo, kYes };

// Makes `directory` a directory of the caller's own that no one else may
// enter: one that is missing is made with mode 0700 (parents it needs with
// 0755) when `create` says so; one of the caller's with a wider mode is
// changed to 0700 when it is empty or holds a card. Refused: a directory of
// another user, a symlink of another user or to a directory of another
// user, anything but a directory, and, rather than closed, a shared (sticky)
// directory such as /tmp or one with a wider mode that holds other files.
// Returns what is wrong, or "" when the directory is fit.
std::string makePrivateDirectory(const std::string &directory, CreateMissing create);

// Makes the database file `path` (created when missing) and the -wal, -shm
// and -journal files beside it that exist mode 0600, before SQLite opens
// them: it creates the -wal and -shm files with the main file's mode.
// Refuses a symlink, a FIFO or any file but a regular one of the caller's.
// The directory must be private already (makePrivateDirectory). Returns
// what is wrong, or "".
std::string makePrivateDatabaseFiles(const std::string &path);

}  // namespace zep::emu
