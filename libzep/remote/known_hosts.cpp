// SPDX-License-Identifier: Apache-2.0
#include "libzep/remote/known_hosts.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "common/safe_file.h"

namespace zep::remote {

// Turns X.509 certificates into SHA-256 fingerprint text and keeps that text in a pin file, one
// line per host. checkPin looks for the host's line, compares the fingerprint and appends a line
// when there is none, while replacePin rewrites the whole file with a single line for the host.
// Both read through readPins and match lines through pinnedHost, so they agree on which lines
// count. Fingerprints are compared as plain strings, so the prefix and the upper-case digits made
// here are part of the file format.
std::string fingerprintOf(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  static const char hex[] = "0123456789ABCDEF";
  std::string text = "sha256:";
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xAF becomes "AF", and the 32 bytes of a SHA-256 digest become 64
    // digits.
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

namespace {

// More than any number of cards a user pins; a bigger file is not read.
constexpr std::size_t kMaxKnownHosts = 4u << 20;

bool append(const std::string& path, const std::string& line) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    // The new folder's mode came from the umask, so it is narrowed here; parents created along
    // with it keep theirs.
    chmod(folder.c_str(), 0700);
  }
  zep::common::Fd fd(zep::common::openForAppend(path, 0600));
  if (!fd.ok()) return false;
  bool ok = write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // close stands left of && so that it runs after a failed write too, and its own failure also
  // counts.
  return close(fd.release()) == 0 && ok;
}

enum class Read { ok, missing, refused };

// The file through the safe file routine: a FIFO, a device or a link that
// another user planted is not read (and cannot be trusted to pin in).
Read readPins(const std::string& path, std::string& text) {
  if (zep::common::readFile(path, text, kMaxKnownHosts)) return Read::ok;
  // Callers take missing as an empty list of pins. Any other failure must stay apart from it, or a
  // known host would look new.
  return errno == ENOENT ? Read::missing : Read::refused;
}

// The card a line pins, or "" for a comment, a blank or a broken line.
std::string pinnedHost(const std::string& line) {
  std::istringstream fields(line);
  std::string host, pinned;
  if (!(fields >> host >> pinned) || host[0] == '#') return {};
  return host;
}

}  // namespace

std::string fingerprintOfData(const std::string& data) {
  // The limit also keeps the size within the int that BIO_new_mem_buf takes.
  if (data.empty() || data.size() > (64u << 20)) return {};
  BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  if (bio == nullptr) return {};
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (certificate == nullptr) {
    // d2i_X509 moves the pointer it is given, so it gets one of its own.
    const auto* der = reinterpret_cast<const unsigned char*>(data.data());
    certificate = d2i_X509(nullptr, &der, static_cast<long>(data.size()));
  }
  ERR_clear_error();  // what the failed tries left
  if (certificate == nullptr) return {};
  std::string fingerprint = fingerprintOf(certificate);
  X509_free(certificate);
  return fingerprint;
}

bool replacePin(const std::string& path, const std::string& hostPort, const std::string& fingerprint) {
  std::string text;
  if (readPins(path, text) == Read::refused) return false;
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    // Comments, blanks and broken lines yield an empty host, so they are kept in place along with
    // other hosts' pins.
    if (pinnedHost(line) != hostPort) kept += line + "\n";
  }
  kept += hostPort + " " + fingerprint + "\n";
  zep::common::Replacement::Options options;
  options.mode = 0600;
  options.keepExistingMode = false;
  return zep::common::replaceFile(path, kept, options);
}

PinCheck checkPin(const std::string& path, const std::string& hostPort, const std::string& fingerprint) {
  std::string text;
  const Read read = readPins(path, text);
  if (read == Read::refused) return {Pin::unsaved, {}};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (pinnedHost(line) != hostPort) continue;
    std::istringstream fields(line);
    std::string host, pinned;
    fields >> host >> pinned;
    if (pinned == fingerprint) return {Pin::matched, {}};
    // The first line for the host decides; later duplicates are not looked at.
    return {Pin::changed, pinned};
  }
  if (!append(path, hostPort + " " + fingerprint + "\n")) return {Pin::unsaved, {}};
  return {Pin::added, {}};
}

}  // namespace zep::remote
