// SPDX-License-Identifier: Apache-2.0
// A small TFTP client (RFC 1350, read requests in octet mode): how the card
// fetches a firmware image from a TFTP server for "d_fwupdate -g".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zep::emu {

struct TftpLimits {
  std::chrono::milliseconds retransmit{1000};  // wait for a packet before sending the last one again
  int retries = 5;                             // resends in a row before giving up
  std::size_t maxBytes = 64u << 20;            // a larger file is refused
  std::chrono::seconds total{300};             // the whole transfer, however the server paces it
};

struct TftpResult {
  bool ok = false;
  std::string data;   // the file, when ok
  std::string error;  // what went wrong, when not ok
};

// Fetches `file` from the server at `host` (a name or a numeric address) and
// `port`.
TftpResult tftpGet(const std::string &host, uint16_t port, const std::string &file,
                   const TftpLimits &limits = {});

}  // namespace zep::emu
