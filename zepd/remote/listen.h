// SPDX-License-Identifier: Apache-2.0
// The listening side of `zepd serve`: where to listen, the socket, and the
// names of its peers.
#pragma once

#include <sys/socket.h>

#include <string>

namespace zep::zepd {

// The host and port of "host:port", "[v6]:port" or ":port" (port 5869 when
// none is given); false when the port is not a number from 0 to 65535.
bool splitListen(const std::string& where, std::string& host, std::string& port);
// "host:port", "[v6]:port" or ":port"; the socket listening there, or -1
// with the reason in `error`.
int listenOn(const std::string& where, std::string& error);
// "address:port" of a peer.
std::string peerName(const sockaddr_storage& addr);
int boundPort(int fd);

}  // namespace zep::zepd
