// SPDX-License-Identifier: Apache-2.0
// Local files read and written through the safe file routine: a download
// replaces its file whole, and only once every byte has arrived; a FIFO or a
// device is neither read nor written.
#include "libzep/file_copy.h"

#include <cerrno>

#include "common/safe_file.h"
#include "zep/libzep.h"

namespace zep::lib {

int readLocalFile(const char *path, std::string &data) {
  if (zep::common::readFile(path, data, kMaxCardFile)) return ZEP_ST_OK;
  if (errno == EFBIG) return ZEP_ST_TOO_LARGE;
  return errno == ENOENT ? ZEP_ST_NOT_FOUND : ZEP_ST_IO;
}

int writeLocalFile(const char *path, const std::string &data) {
  return zep::common::replaceFile(path, data) ? ZEP_ST_OK : ZEP_ST_IO;
}

}  // namespace zep::lib
