#include "libzep/remote/known_hosts.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zep::remote {

std::string fingerprintOf(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  static const char hex[] = "0123456789ABCDEF";
  std::string text = "sha256:";
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

namespace {

bool append(const std::string& path, const std::string& line) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    chmod(folder.c_str(), 0700);
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return close(fd) == 0 && ok;
}

}  // namespace

PinCheck checkPin(const std::string& path, const std::string& hostPort, const std::string& fingerprint) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string host, pinned;
    if (!(fields >> host >> pinned) || host[0] == '#' || host != hostPort) continue;
    if (pinned == fingerprint) return {Pin::matched, {}};
    return {Pin::changed, pinned};
  }
  if (!append(path, hostPort + " " + fingerprint + "\n")) return {Pin::unsaved, {}};
  return {Pin::added, {}};
}

}  // namespace zep::remote
