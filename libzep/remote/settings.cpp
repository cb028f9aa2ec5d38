// SPDX-License-Identifier: Apache-2.0
#include "libzep/remote/settings.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/openssl_ptr.h"
#include "common/safe_file.h"
#include "libzep/remote/errors.h"
#include "zep/libzep.h"

namespace zep::remote {
namespace {

// Reads the remote transport's settings from environment variables and refuses unusable values
// instead of falling back to defaults. settingsFromEnvironment runs one helper per setting on a
// local copy and stops at the first non-zero code, so the caller's settings change only when all
// of them pass. A helper that finds its variable unset returns 0 and leaves the default alone. The
// CA file is read whole and checked by addPemCertificates, which can count certificates without a
// store or add them to one.
constexpr double kLongestSeconds = 86400;
// A CA bundle of the whole system is some hundred kilobytes.
constexpr off_t kLargestCaFile = 8 * 1024 * 1024;

int refuse(const std::string& text) { return fail(ZEP_ST_BAD_ARGUMENT, text); }

// A value as it may be shown: control characters as '?', and at most 64
// characters of it.
std::string shown(std::string_view text) {
  std::string out(text.substr(0, 64));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  // The dots mark a cut: 64 characters are shown whole, 65 as the first 64 and "...".
  return text.size() > 64 ? out + "..." : out;
}

// Seconds, fractions allowed; unset keeps the default.
int timeoutFrom(const char* name, int& ms) {
  const char* text = std::getenv(name);
  if (text == nullptr) return 0;
  char* end = nullptr;
  // strtod reports overflow through errno but does not reset it on success, so an old error would
  // make a good number fail.
  errno = 0;
  const double seconds = *text == '\0' ? 0 : std::strtod(text, &end);
  // end catches text without a number and trailing characters such as "5s". The negated comparison
  // also refuses "nan", which compares false with everything; "inf" fails the upper limit.
  if (*text == '\0' || end == text || *end != '\0' || errno != 0 || !(seconds >= 0.001) || seconds > kLongestSeconds) {
    return refuse(std::string(name) + " is \"" + shown(text) + "\": give a number of seconds from 0.001 to 86400");
  }
  // "2.5" gives 2500, and the longest time-out gives 86400000, which fits an int. Fractions of a
  // millisecond are dropped.
  ms = static_cast<int>(seconds * 1000);
  if (ms <= 0) ms = 1;
  return 0;
}

// The file must be a regular file we can read (never a FIFO to block on)
// that holds at least one PEM certificate.
int readCaFile(const std::string& path, std::string& pem) {
  const std::string named = "ZEP_CA_FILE " + shown(path);
  const zep::common::Fd file(zep::common::openForReading(path));
  const int fd = file.get();
  if (fd < 0) {
    return refuse(errno == EINVAL ? named + " is not a regular file"
                                  : "cannot read " + named + ": " + std::strerror(errno));
  }
  struct stat st {};
  // Checked before the buffer is allocated, since its size comes straight from st_size.
  if (fstat(fd, &st) != 0 || st.st_size > kLargestCaFile) {
    return refuse(named + " is larger than a CA file can be (8 MiB)");
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    // A signal may interrupt the read before any byte came; got is unchanged, so the same piece is
    // asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const int readError = got < text.size() ? errno : 0;
  if (readError != 0) return refuse("cannot read " + named + ": " + std::strerror(readError));
  text.resize(got);
  // With no store the certificates are only parsed and counted.
  if (addPemCertificates(text, nullptr) == 0) return refuse(named + " holds no PEM certificate");
  pem = std::move(text);
  return 0;
}

int caFileFrom(std::string& caFile, std::string& pem) {
  const char* path = std::getenv("ZEP_CA_FILE");
  if (path == nullptr) return 0;
  if (*path == '\0') return refuse("ZEP_CA_FILE is set but empty");
  caFile = path;
  return readCaFile(caFile, pem);
}

int insecureFrom(bool& insecure) {
  const char* text = std::getenv("ZEP_INSECURE");
  if (text == nullptr) return 0;
  const std::string value = text;
  if (value != "" && value != "0" && value != "1") {
    return refuse("ZEP_INSECURE is \"" + shown(value) + "\": give 1 (no verification) or 0");
  }
  insecure = value == "1";
  return 0;
}

std::string homeDirectory() {
  // An empty HOME counts as unset. The effective user's password entry comes next, then the
  // current directory.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return ".";
}

}  // namespace

int addPemCertificates(const std::string& pem, X509_STORE* store) {
  const zep::common::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return 0;
  int count = 0;
  // The loop ends at the first block that does not parse or at the end of the text; certificates
  // read before that still count.
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (store == nullptr || X509_STORE_add_cert(store, cert) == 1) ++count;
    // The store holds its own reference to a certificate it accepted, so this releases only ours.
    X509_free(cert);
  }
  // The read that ends the loop leaves an error in OpenSSL's queue, where a later call's error
  // check could find it.
  ERR_clear_error();
  return count;
}

int settingsFromEnvironment(Settings& out) {
  Settings s;
  if (int rc = timeoutFrom("ZEP_CONNECT_TIMEOUT", s.connectTimeoutMs); rc != 0) return rc;
  if (int rc = timeoutFrom("ZEP_REPLY_TIMEOUT", s.replyTimeoutMs); rc != 0) return rc;
  if (int rc = insecureFrom(s.insecure); rc != 0) return rc;
  // With no verification at all, the CA file is not read.
  if (!s.insecure) {
    if (int rc = caFileFrom(s.caFile, s.caPem); rc != 0) return rc;
  }
  s.knownHosts = homeDirectory() + "/.config/zep/known_hosts";
  out = std::move(s);
  return 0;
}

}  // namespace zep::remote
