#include "emulator/smtp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace zep::emu::smtp {

namespace {

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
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
    for (;;) {
      std::optional<std::string> line = readLine();
      if (!line) return std::nullopt;
      text += *line + "\n";
      if (line->size() < 4 || (*line)[3] != '-') return text;
    }
  }

 private:
  std::optional<std::string> readLine() {
    for (;;) {
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      char chunk[512];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  int fd_;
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
  Connection connection(*fd);
  const Step steps[] = {
      {"", '2'},
      {"HELO " + mail.heloName + "\r\n", '2'},
      {"MAIL FROM:<" + mail.from + ">\r\n", '2'},
      {"RCPT TO:<" + mail.to + ">\r\n", '2'},
      {"DATA\r\n", '3'},
      {dataSection(mail), '2'},
      {"QUIT\r\n", '2'},
  };
  for (const Step &step : steps) {
    if (!step.command.empty() && !connection.write(step.command)) {
      return "connection to SMTP server " + server + " lost";
    }
    const std::optional<std::string> reply = connection.reply();
    if (!reply) return "no answer from SMTP server " + server;
    if (reply->empty() || (*reply)[0] != step.expect) {
      return "SMTP server " + server + " refused: " + reply->substr(0, reply->find('\n'));
    }
  }
  return {};
}

}  // namespace zep::emu::smtp
