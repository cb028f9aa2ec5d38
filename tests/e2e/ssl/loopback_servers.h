// SPDX-License-Identifier: Apache-2.0
// Servers a test starts on 127.0.0.1 to receive what the card sends: a UDP
// listener for SNMP traps and a tiny SMTP sink. Both pick a free port, and
// both stop (closing their sockets, joining their thread) when they go.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ssltest {

// Receives on loopback sockets what a card under test sends out. bindLoopback gives both servers a
// socket on a port picked by the kernel and reports that port, which the test hands to the card.
// UdpListener reads in the caller's thread when receive() is called, while SmtpSink runs its own
// thread that takes one client at a time through serve, converse and line and files finished mails
// under a mutex. A server that failed to start says so through ok(), which a test should check
// before using the port.
inline int bindLoopback(int type, uint16_t &port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  // The port in the address is still zero, which asks the kernel for a free one; getsockname then
  // fills in the one chosen. On failure the caller's port is left as it was.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(at.sin_port);
  return fd;
}

inline bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // True also when the peer has hung up or the socket has an error; the read that follows then
  // reports it.
  return ::poll(&p, 1, timeoutMs) == 1;
}

class UdpListener {
 public:
  UdpListener() : fd_(bindLoopback(SOCK_DGRAM, port_)) {}
  ~UdpListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpListener(const UdpListener &) = delete;
  UdpListener &operator=(const UdpListener &) = delete;
  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }

  // The next datagram, or none within the time.
  std::optional<std::string> receive(int timeoutMs = 5000) {
    if (!readable(fd_, timeoutMs)) return std::nullopt;
    // Larger than the biggest UDP payload, so a datagram is never cut short.
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
  }

 private:
  // Declared before fd_, whose initialiser writes the port here; the other way round, the zero
  // would wipe it out.
  uint16_t port_ = 0;
  int fd_;
};

struct ReceivedMail {
  std::string helo, from;
  std::vector<std::string> to;
  std::string data;  // as sent between DATA and the final ".", CRLF lines
};

// Accepts connections one after another and answers each command as a
// willing server would; RCPT for `refusedRecipient` is refused.
class SmtpSink {
 public:
  explicit SmtpSink(std::string refusedRecipient = "")
      : refused_(std::move(refusedRecipient)), fd_(bindLoopback(SOCK_STREAM, port_)) {
    // Listening starts before the constructor returns, so a client can connect at once even if the
    // thread has not got to accept yet. The thread starts in the body, when all members, the mutex
    // included, have been built.
    if (fd_ >= 0 && ::listen(fd_, 4) == 0) thread_ = std::thread([this] { serve(); });
  }
  ~SmtpSink() {
    // The flag has to be set before the join, or serve() would never leave its loop. An idle sink
    // notices within about 100 ms.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  SmtpSink(const SmtpSink &) = delete;
  SmtpSink &operator=(const SmtpSink &) = delete;
  bool ok() const { return thread_.joinable(); }
  uint16_t port() const { return port_; }

  std::vector<ReceivedMail> mails() {
    // Returns a copy made under the lock, so the caller can inspect it while the thread goes on
    // adding mails.
    std::lock_guard<std::mutex> lock(mutex_);
    return mails_;
  }

 private:
  void serve() {
    while (!stop_) {
      // A blocking accept would never look at stop_ again; the short wait brings the loop back to
      // it.
      if (!readable(fd_, 100)) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      converse(client);
      ::close(client);
    }
  }

  static bool say(int fd, const std::string &text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // Reads up to and including the next CRLF; false when the client went.
  bool line(int fd, std::string &buffer, std::string &out) {
    // Only quiet waits are counted, so a silent client is dropped after 100 waits of 100 ms, about
    // 10 s in total for one line.
    for (int waited = 0; waited < 100;) {
      const size_t end = buffer.find("\r\n");
      if (end != std::string::npos) {
        out = buffer.substr(0, end);
        // What follows the line end stays in the caller's buffer for the next call, since one recv
        // may bring several lines.
        buffer.erase(0, end + 2);
        return true;
      }
      if (!readable(fd, 100)) {
        ++waited;
        continue;
      }
      char chunk[1024];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    return false;
  }

  void converse(int fd) {
    std::string buffer, text;
    ReceivedMail mail;
    if (!say(fd, "220 sink.test ESMTP ready\r\n")) return;
    while (line(fd, buffer, text)) {
      const std::string verb = text.substr(0, 4);
      if (verb == "HELO" || verb == "EHLO") {
        mail.helo = text.substr(5);
        say(fd, "250-sink.test\r\n250 OK\r\n");
      } else if (text.rfind("MAIL FROM:", 0) == 0) {
        mail.from = text.substr(10);
        say(fd, "250 OK\r\n");
      } else if (text.rfind("RCPT TO:", 0) == 0) {
        const std::string to = text.substr(8);
        // The emptiness test is needed because an empty string is found in every address, which
        // would refuse everybody.
        if (!refused_.empty() && to.find(refused_) != std::string::npos) {
          say(fd, "550 no such user here\r\n");
        } else {
          mail.to.push_back(to);
          say(fd, "250 OK\r\n");
        }
      } else if (verb == "DATA") {
        // The lines up to the single dot are collected with their CRLF put back, because line()
        // strips it.
        say(fd, "354 go ahead\r\n");
        while (line(fd, buffer, text) && text != ".") mail.data += text + "\r\n";
        {
          // The mail is filed before the 250 goes out, so a client that has seen the reply can
          // rely on mails() containing it.
          std::lock_guard<std::mutex> lock(mutex_);
          mails_.push_back(mail);
        }
        say(fd, "250 OK queued\r\n");
      } else if (verb == "QUIT") {
        say(fd, "221 bye\r\n");
        return;
      } else {
        say(fd, "500 what?\r\n");
      }
    }
  }

  std::string refused_;
  uint16_t port_ = 0;
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<ReceivedMail> mails_;
};

}  // namespace ssltest
