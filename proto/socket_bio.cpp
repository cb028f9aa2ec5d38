// SPDX-License-Identifier: Apache-2.0
#include "proto/socket_bio.h"

#include <sys/socket.h>

#include <cerrno>

namespace zep::proto {
namespace {

// Builds a BIO method from the parts of OpenSSL's socket BIO, with write and puts replaced by a
// send() that passes MSG_NOSIGNAL. attachQuietSocket puts a BIO of this method on a connection,
// and writesQuietly later recognizes it by its type number. A write that would block is flagged
// for retry, which lets SSL_write report SSL_ERROR_WANT_WRITE on a non-blocking socket.
int quietWrite(BIO* bio, const char* data, int length) {
  int fd = -1;
  BIO_get_fd(bio, &fd);
  BIO_clear_retry_flags(bio);
  ssize_t n;
  do {
    n = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 && BIO_sock_should_retry(static_cast<int>(n))) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

int quietPuts(BIO* bio, const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return quietWrite(bio, text, length);
}

struct QuietMethod {
  int type = 0;
  BIO_METHOD* method = nullptr;
};

// The system socket BIO with its write replaced. Made once and kept for the
// life of the process: a connection may still be shut down by a static
// destructor at exit.
const QuietMethod& quietMethod() {
  static const QuietMethod quiet = [] {
    const BIO_METHOD* socket = BIO_s_socket();
    QuietMethod q;
    // The new index keeps this type distinct from the system socket BIO's, and the descriptor flag
    // lets SSL_get_fd find the BIO.
    q.type = BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR;
    q.method = BIO_meth_new(q.type, "socket without SIGPIPE");
    // A failure is kept as well: the static is not built again, so later attach calls return
    // false.
    if (q.method == nullptr) return q;
    BIO_meth_set_write(q.method, quietWrite);
    BIO_meth_set_puts(q.method, quietPuts);
    BIO_meth_set_read(q.method, BIO_meth_get_read(socket));
    BIO_meth_set_ctrl(q.method, BIO_meth_get_ctrl(socket));
    BIO_meth_set_create(q.method, BIO_meth_get_create(socket));
    BIO_meth_set_destroy(q.method, BIO_meth_get_destroy(socket));
    return q;
  }();
  return quiet;
}

}  // namespace

bool attachQuietSocket(SSL* ssl, int fd) {
  const QuietMethod& quiet = quietMethod();
  if (quiet.method == nullptr) return false;
  BIO* bio = BIO_new(quiet.method);
  if (bio == nullptr) return false;
  BIO_set_fd(bio, fd, BIO_NOCLOSE);
  // With one BIO for both directions SSL_set_bio takes over the single reference, so it must not
  // be freed here.
  SSL_set_bio(ssl, bio, bio);
  return true;
}

bool writesQuietly(const SSL* ssl) {
  const BIO* bio = SSL_get_wbio(ssl);
  const QuietMethod& quiet = quietMethod();
  return bio != nullptr && quiet.method != nullptr && BIO_method_type(bio) == quiet.type;
}

}  // namespace zep::proto
