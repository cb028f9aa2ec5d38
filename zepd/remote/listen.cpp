// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/listen.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zepd/command_line.h"

namespace zep::zepd {
namespace {

// Turns a listen address in text into a listening stream socket, and reads addresses back out as
// text or port numbers. listenOn() splits the text with splitListen(), resolves it and keeps the
// first resolved address that can be both bound and listened on; the descriptor is then the
// caller's to close. With port 0 the system picks a port, which boundPort() reads from the socket.
constexpr int kBacklog = 1024;  // a burst of connects waits here, not in SYN retries

}  // namespace

bool splitListen(const std::string& where, std::string& host, std::string& port) {
  host = where;
  port.clear();
  // A colon with a closing bracket after it is part of an IPv6 address: "[::1]" stays whole and
  // gets the default port, while "[::1]:80" splits into "[::1]" and "80".
  if (auto colon = where.rfind(':'); colon != std::string::npos && where.find(']', colon) == std::string::npos) {
    host = where.substr(0, colon);
    port = where.substr(colon + 1);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port.empty()) port = "5869";
  return parseNumberIn(port, 0, 65535, 10).has_value();
}

int listenOn(const std::string& where, std::string& error) {
  std::string host, port;
  splitListen(where, host, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  // A null host together with AI_PASSIVE resolves to the wildcard address, so ":5869" is not tied
  // to one interface.
  if (int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list); rc != 0) {
    error = "cannot resolve " + where + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
      // Taken before close(), which may change errno. The text can remain when a later address
      // succeeds, so it counts only with a result of -1.
      error = "cannot listen on " + where + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  return fd;
}

// An address of neither family comes out as "?:0".
std::string peerName(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

int boundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

}  // namespace zep::zepd
