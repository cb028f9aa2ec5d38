// SPDX-License-Identifier: Apache-2.0
// The text of the card's alert mail as it goes to the server, built so that
// no configured text (the card's name, a user's address or message) can add
// a header, end the headers or end the message before its end.
#pragma once

#include <string>
#include <string_view>

namespace zep::emu::smtp {

struct Mail;

// A header's value on one line: every control byte (CR and LF among them)
// becomes a space.
std::string headerText(std::string_view text);

// Whether `address` may go into MAIL FROM / RCPT TO: printable, no space, no
// angle bracket, not empty.
bool plainAddress(std::string_view address);

// The name the card greets the server with: letters, digits, '-' and '.'
// only; "zep" when nothing of it is left.
std::string greetingName(std::string_view name);

// Headers and body, every line ended by CRLF and none holding a bare CR; the
// final "." and the doubling of a leading "." are the SMTP client's.
std::string messageText(const Mail &mail);

}  // namespace zep::emu::smtp
