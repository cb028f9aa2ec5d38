// SPDX-License-Identifier: Apache-2.0
// The words for a request the card refused because the login lacks a
// privilege. A firmware command's refusal says so in its reply; an object
// write, a file transfer or a host parameter is refused with a status only,
// and the library names what it needed from the card's own rules.
#pragma once

#include <cstdint>
#include <string>

namespace zep::remote {

struct Login {
  std::string user;
  std::uint32_t privilege = 0;  // the mask the card gave at login
};

// The reason in a command's refusal ("user NAME may not run ..."), without
// its "ERROR: " and line end; "" when the reply is not one.
std::string commandRefusal(const std::string& reply);
std::string objectSetRefusal(const Login& login, int group, int object, int index);
std::string fileRefusal(const Login& login, const std::string& name, bool put);
std::string hostParamRefusal(const Login& login);

}  // namespace zep::remote
