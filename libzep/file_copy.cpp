#include "libzep/file_copy.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "zep/libzep.h"

namespace zep::lib {

int readLocalFile(const char *path, std::string &data) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return errno == ENOENT ? ZEP_ST_NOT_FOUND : ZEP_ST_IO;
  const std::streamoff size = in.tellg();
  if (size < 0) return ZEP_ST_IO;
  if (static_cast<std::size_t>(size) > kMaxCardFile) return ZEP_ST_TOO_LARGE;
  data.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(data.data(), size)) return ZEP_ST_IO;
  return ZEP_ST_OK;
}

int writeLocalFile(const char *path, const std::string &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return ZEP_ST_IO;
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  return out ? ZEP_ST_OK : ZEP_ST_IO;
}

}  // namespace zep::lib
