// SPDX-License-Identifier: Apache-2.0
#include "emulator/smtp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "emulator/curl_easy.h"
#include "emulator/log_text.h"
#include "emulator/smtp_message.h"

namespace zep::emu::smtp {

namespace {

// What a server may send before the card gives up on it: a reply line is at
// most 512 bytes (RFC 5321), a reply at most kMaxReplyLines of them.
constexpr std::size_t kMaxLine = 1024;
constexpr int kMaxReplyLines = 100;
// The dialogue's steps (greeting, EHLO, MAIL, RCPT, DATA, the message, QUIT):
// each gets the server's timeout, the whole no more than all of them.
constexpr int kSteps = 7;

// What the server said, watched line by line as libcurl reads it. A server
// that talks past the bounds has its connection shut, which ends the
// transfer at libcurl's next read.
struct Dialogue {
  CURL *handle = nullptr;
  std::string replyStart;  // first line of the reply being read, or of the last one
  std::string refusal;     // first line of the first reply that refused
  bool inReply = false;
  int replyLines = 0;
  bool cut = false;

  void shut() {
    curl_socket_t fd = CURL_SOCKET_BAD;
    if (!cut && curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &fd) == CURLE_OK && fd != CURL_SOCKET_BAD) {
      ::shutdown(fd, SHUT_RDWR);
    }
    cut = true;
  }

  void line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.size() > kMaxLine) return shut();
    if (!inReply) {
      replyStart = std::string(text);
      replyLines = 0;
    }
    inReply = text.size() >= 4 && text[3] == '-';
    // libcurl says QUIT after a refusal: the refusal is what counts.
    if (!inReply && refusal.empty() && !replyStart.empty() &&
        (replyStart[0] == '4' || replyStart[0] == '5' || replyStart[0] == '1'))
      refusal = replyStart;
    if (++replyLines >= kMaxReplyLines) shut();
  }
};

int watch(CURL *, curl_infotype type, char *data, size_t size, void *user) {
  auto &dialogue = *static_cast<Dialogue *>(user);
  const std::string_view text(data, size);
  if (type == CURLINFO_HEADER_IN) {
    dialogue.line(text);
  } else if (type == CURLINFO_TEXT && text.rfind("Excessive server response line", 0) == 0) {
    dialogue.shut();  // a line without end: libcurl would read on, clipping it
  }
  return 0;
}

struct Upload {
  std::string text;
  std::size_t sent = 0;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *user) {
  auto &upload = *static_cast<Upload *>(user);
  const std::size_t n = std::min(size * count, upload.text.size() - upload.sent);
  std::memcpy(buffer, upload.text.data() + upload.sent, n);
  upload.sent += n;
  return n;
}

// The server as a URL host: an IPv6 address in brackets; none when the text
// is no address at all.
std::optional<std::string> urlHost(const std::string &server) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, server.c_str(), &v4) == 1) return server;
  if (inet_pton(AF_INET6, server.c_str(), &v6) == 1) return "[" + server + "]";
  return std::nullopt;
}

bool setUp(CURL *h, const std::string &url, const Mail &mail, curl_slist *recipients, Upload &upload,
           Dialogue &dialogue, int timeoutSeconds) {
  const long perStep = timeoutSeconds;
  return curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + mail.from + ">").c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_READDATA, &upload) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.text.size())) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, perStep) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_TIMEOUT, perStep * kSteps) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_VERBOSE, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watch) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_DEBUGDATA, &dialogue) == CURLE_OK;
}

// The card's words for a transfer that failed.
std::string failure(CURL *h, CURLcode code, const Dialogue &dialogue, const std::string &server, uint16_t port) {
  if (code == CURLE_COULDNT_CONNECT) {
    long error = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &error);
    return "cannot connect to SMTP server " + server + ":" + std::to_string(port) + ": " +
           std::strerror(static_cast<int>(error));
  }
  if (!dialogue.cut && !dialogue.refusal.empty()) {
    return "SMTP server " + server + " refused: " + loggedText(dialogue.refusal, kMaxLine);
  }
  if (code == CURLE_SEND_ERROR) return "connection to SMTP server " + server + " lost";
  return "no answer from SMTP server " + server;
}

}  // namespace

std::string send(const std::string &server, uint16_t port, const Mail &mail, int timeoutSeconds) {
  const std::optional<std::string> host = urlHost(server);
  if (!host) return "invalid SMTP server address " + server;
  if (!plainAddress(mail.from) || !plainAddress(mail.to)) return "invalid e-mail address";
  curl::Easy easy = curl::makeEasy("smtp,smtps");
  if (!easy) return "cannot start the mail client";
  const std::string url = std::string(port == kSmtpsPort ? "smtps://" : "smtp://") + *host + ":" +
                          std::to_string(port) + "/" + greetingName(mail.heloName);
  curl::List recipients(curl_slist_append(nullptr, ("<" + mail.to + ">").c_str()));
  Upload upload{messageText(mail)};
  Dialogue dialogue;
  dialogue.handle = easy.get();
  if (!recipients || !setUp(easy.get(), url, mail, recipients.get(), upload, dialogue, timeoutSeconds)) {
    return "cannot start the mail client";
  }
  const CURLcode code = curl_easy_perform(easy.get());
  if (code == CURLE_OK) return {};
  return failure(easy.get(), code, dialogue, server, port);
}

}  // namespace zep::emu::smtp
