// SPDX-License-Identifier: Apache-2.0
#include "emulator/smtp_message.h"

#include "emulator/smtp_client.h"

namespace zep::emu::smtp {

namespace {

bool control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string headerText(std::string_view text) {
  std::string line(text);
  for (char &c : line) {
    if (control(c)) c = ' ';
  }
  return line;
}

bool plainAddress(std::string_view address) {
  if (address.empty()) return false;
  for (const char c : address) {
    if (control(c) || c == ' ' || c == '<' || c == '>') return false;
  }
  return true;
}

std::string greetingName(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
  }
  return kept.empty() ? std::string("zep") : kept;
}

std::string messageText(const Mail &mail) {
  std::string text = "From: <" + headerText(mail.from) + ">\r\nTo: <" + headerText(mail.to) +
                     ">\r\nSubject: " + headerText(mail.subject) + "\r\n\r\n";
  std::size_t start = 0;
  while (start < mail.body.size()) {
    std::size_t end = mail.body.find('\n', start);
    if (end == std::string::npos) end = mail.body.size();
    std::string line = mail.body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char &c : line) {
      if (c == '\r') c = ' ';
    }
    text += line + "\r\n";
    start = end + 1;
  }
  return text;
}

}  // namespace zep::emu::smtp
