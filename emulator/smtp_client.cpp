// SPDX-License-Identifier: Apache-2.0
#include "emulator/smtp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>

#include "emulator/log_text.h"

namespace zep::emu::smtp {

namespace {

// What a server may send before the card gives up on it: a reply line is at
// most 512 bytes (RFC 5321), a reply at most kMaxReplyLines of them, and the
// whole dialogue ends within its deadline, however slowly the server talks.
constexpr std::size_t kMaxLine = 1024;
constexpr int kMaxReplyLines = 100;

class Connection {
 public:
  Connection(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  bool write(const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // One reply, multi-line ones ("250-...") read to their last line; the
  // whole text, or none when the connection failed.
  std::optional<std::string> reply() {
    std::string text;
    for (int lines = 0; lines < kMaxReplyLines; ++lines) {
      std::optional<std::string> line = readLine();
      if (!line) return std::nullopt;
      text += *line + "\n";
      if (line->size() < 4 || (*line)[3] != '-') return text;
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> readLine() {
    for (std::size_t looked = 0;;) {
      const size_t end = buffer_.find("\r\n", looked);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      if (buffer_.size() > kMaxLine) return std::nullopt;
      looked = buffer_.empty() ? 0 : buffer_.size() - 1;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      timeval wait{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char chunk[512];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  int fd_;
  std::chrono::steady_clock::time_point deadline_;
  std::string buffer_;
};

std::optional<int> connectTo(const std::string &server, uint16_t port, int timeoutSeconds,
                             std::string &error) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, server.c_str(), &to.sin_addr) != 1) {
    error = "invalid SMTP server address " + server;
    return std::nullopt;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot open a socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  timeval limit{timeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
    error = "cannot connect to SMTP server " + server + ":" + std::to_string(port) + ": " +
            std::strerror(errno);
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

// Lines starting with "." get another one, and every line ends in CRLF.
std::string dataSection(const Mail &mail) {
  std::string text = "From: <" + mail.from + ">\r\nTo: <" + mail.to + ">\r\nSubject: " +
                     mail.subject + "\r\n\r\n";
  size_t start = 0;
  while (start < mail.body.size()) {
    size_t end = mail.body.find('\n', start);
    if (end == std::string::npos) end = mail.body.size();
    std::string line = mail.body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '.') line.insert(line.begin(), '.');
    text += line + "\r\n";
    start = end + 1;
  }
  return text + ".\r\n";
}

// One step of the dialogue: what the card sends and the reply code it needs.
struct Step {
  std::string command;  // empty: only read (the greeting)
  char expect;          // first digit of an accepted reply
};

}  // namespace

std::string send(const std::string &server, uint16_t port, const Mail &mail, int timeoutSeconds) {
  std::string error;
  const std::optional<int> fd = connectTo(server, port, timeoutSeconds, error);
  if (!fd) return error;
  const Step steps[] = {
      {"", '2'},
      {"HELO " + mail.heloName + "\r\n", '2'},
      {"MAIL FROM:<" + mail.from + ">\r\n", '2'},
      {"RCPT TO:<" + mail.to + ">\r\n", '2'},
      {"DATA\r\n", '3'},
      {dataSection(mail), '2'},
      {"QUIT\r\n", '2'},
  };
  // A server gets its timeout for each step, and no more in all.
  constexpr int kSteps = static_cast<int>(std::size(steps));
  Connection connection(*fd, std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds) * kSteps);
  for (const Step &step : steps) {
    if (!step.command.empty() && !connection.write(step.command)) {
      return "connection to SMTP server " + server + " lost";
    }
    const std::optional<std::string> reply = connection.reply();
    if (!reply) return "no answer from SMTP server " + server;
    if (reply->empty() || (*reply)[0] != step.expect) {
      return "SMTP server " + server + " refused: " + loggedText(reply->substr(0, reply->find('\n')), kMaxLine);
    }
  }
  return {};
}

}  // namespace zep::emu::smtp
