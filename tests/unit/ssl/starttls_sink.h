// SPDX-License-Identifier: Apache-2.0
// An SMTP sink on a loopback address (IPv4 or IPv6) that offers STARTTLS and
// takes mail only once the client has switched to TLS, with a self-signed
// certificate of its own (OpenSSL). It serves one client after another and
// stops (closing its sockets, joining its thread) when it goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ssltest {

// One message as it stood when its DATA ended. The commands run from the start of the connection,
// so the plain EHLO and STARTTLS are among them, but a later QUIT is not.
struct TlsMail {
  bool tls = false;                   // the mail came after STARTTLS
  std::vector<std::string> commands;  // as the client sent them, in order
  // Each line ends in CRLF, and the closing "." line is left out.
  std::string data;
};

class StartTlsSink {
 public:
  explicit StartTlsSink(int family = AF_INET) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Any failed step leaves the thread unstarted, which is what ok() reports. Listening begins
    // before the thread does, so a client may connect as soon as the constructor returns and waits
    // in the backlog.
    if (fd_ < 0 || !bindLoopback(family) || ::listen(fd_, 4) != 0 || !makeContext()) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~StartTlsSink() {
    // The thread is joined before the socket is closed, because it still polls that descriptor. An
    // idle thread notices the flag within about 100 ms, but a conversation under way is finished
    // first.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  StartTlsSink(const StartTlsSink &) = delete;
  StartTlsSink &operator=(const StartTlsSink &) = delete;
  bool ok() const { return thread_.joinable(); }
  uint16_t port() const { return port_; }
  std::vector<TlsMail> mails() {
    // Returns a copy made under the lock, since the thread may add a message at any time.
    std::lock_guard<std::mutex> lock(mutex_);
    return mails_;
  }

 private:
  struct CtxFree {
    void operator()(SSL_CTX *c) const { SSL_CTX_free(c); }
  };
  struct SslFree {
    void operator()(SSL *s) const { SSL_free(s); }
  };

  bool bindLoopback(int family) {
    // Large and aligned enough for either address family. The port stays zero, so the system picks
    // a free one and getsockname reads it back.
    sockaddr_storage at{};
    socklen_t size = 0;
    if (family == AF_INET6) {
      auto &v6 = reinterpret_cast<sockaddr_in6 &>(at);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_loopback;
      size = sizeof v6;
    } else {
      auto &v4 = reinterpret_cast<sockaddr_in &>(at);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof v4;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&at), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&at), &size) != 0)
      return false;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(at).sin6_port
                                     : reinterpret_cast<sockaddr_in &>(at).sin_port);
    return true;
  }

  // Builds a fresh P-256 key and a certificate valid for one hour. The context takes its own
  // references to both, so the local owners may free theirs on return.
  bool makeContext() {
    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!ctx_ || !key || !cert) return false;
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("sink.test"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed. Signing comes
    // last because the signature covers the fields set before it.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    X509_set_pubkey(cert.get(), key.get());
    // X509_sign returns the signature's length on success, hence the test for more than zero where
    // the other calls are compared with 1.
    return X509_sign(cert.get(), key.get(), EVP_sha256()) > 0 && SSL_CTX_use_certificate(ctx_.get(), cert.get()) == 1 &&
           SSL_CTX_use_PrivateKey(ctx_.get(), key.get()) == 1;
  }

  static bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
  }

  void serve() {
    while (!stop_) {
      // The short timeout brings the loop back to check stop_ even when nobody connects.
      if (!readable(fd_, 100)) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      timeval limit{5, 0};  // a client that stops talking is dropped
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      converse(client);
      ::close(client);
    }
  }

  // The connection, plain until STARTTLS.
  struct Channel {
    // Borrowed: serve() closes it. While ssl is null, say and line use the plain socket, and once
    // it is set they go through TLS.
    int fd;
    std::unique_ptr<SSL, SslFree> ssl;
    std::string buffer;

    bool say(const std::string &text) {
      if (ssl) return SSL_write(ssl.get(), text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
      // A short write counts as failure. MSG_NOSIGNAL turns a client that has gone into an error
      // instead of a SIGPIPE that would end the test program.
      return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Takes one line without its CRLF and keeps the remaining bytes for the next call, so two
    // commands arriving in one read come out one by one. A CRLF split between two reads is found
    // too, as the whole buffer is searched again.
    bool line(std::string &out) {
      for (;;) {
        const size_t end = buffer.find("\r\n");
        if (end != std::string::npos) {
          out = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          return true;
        }
        // Gives up on a client that sends this much without a line end.
        if (buffer.size() > 65536) return false;
        char chunk[1024];
        const int n =
            ssl ? SSL_read(ssl.get(), chunk, sizeof chunk) : static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
        // Covers a closed connection, an error and the five-second receive limit alike. Each ends
        // the conversation.
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
      }
    }
  };

  void converse(int fd) {
    Channel channel{fd, nullptr, {}};
    TlsMail mail;
    std::string text;
    if (!channel.say("220 sink.test ESMTP ready\r\n")) return;
    while (channel.line(text)) {
      mail.commands.push_back(text);
      const std::string verb = text.substr(0, 4);
      if (verb == "EHLO") {
        channel.say(channel.ssl ? "250-sink.test\r\n250 OK\r\n" : "250-sink.test\r\n250-STARTTLS\r\n250 OK\r\n");
      } else if (text == "STARTTLS" && !channel.ssl) {
        // The answer must leave in plain text, so it is sent before ssl is set.
        if (!channel.say("220 go ahead\r\n")) return;
        channel.ssl.reset(SSL_new(ctx_.get()));
        SSL_set_fd(channel.ssl.get(), fd);
        if (SSL_accept(channel.ssl.get()) != 1) return;
        // Plain bytes that arrived behind STARTTLS must not be taken for commands sent under TLS.
        channel.buffer.clear();
      } else if (!channel.ssl && verb != "QUIT") {
        channel.say("530 must issue a STARTTLS command first\r\n");
      } else if (verb == "MAIL" || verb == "RCPT") {
        channel.say("250 OK\r\n");
      } else if (verb == "DATA") {
        channel.say("354 go ahead\r\n");
        while (channel.line(text) && text != ".") mail.data += text + "\r\n";
        // Holds here because a plain connection was already turned away with 530 above.
        mail.tls = true;
        {
          // Stored before the final 250, so a client that has seen this reply finds its message in
          // mails().
          std::lock_guard<std::mutex> lock(mutex_);
          mails_.push_back(mail);
        }
        channel.say("250 OK queued\r\n");
      } else if (verb == "QUIT") {
        channel.say("221 bye\r\n");
        return;
      } else {
        channel.say("500 what?\r\n");
      }
    }
  }

  int fd_;
  uint16_t port_ = 0;
  std::unique_ptr<SSL_CTX, CtxFree> ctx_;
  // Written by the destructor's thread and read by the serving one, hence atomic. The mutex guards
  // mails_.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<TlsMail> mails_;
};

}  // namespace ssltest
