// SPDX-License-Identifier: Apache-2.0
// The card's TFTP client (read requests in octet mode, with the block size,
// transfer size and timeout options), made with libcurl's tftp://: how the
// card fetches a firmware image from a TFTP server for "d_fwupdate -g".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zep::emu {

struct TftpLimits {
  std::chrono::milliseconds retransmit{1000};  // a silent server is waited for this long ...
  int retries = 5;                             // ... this many times more, then given up
  std::size_t maxBytes = 64u << 20;            // a larger file is refused
  std::chrono::seconds total{300};             // the whole transfer, however the server paces it
};

struct TftpResult {
  bool ok = false;
  std::string data;   // the file, when ok
  std::string error;  // what went wrong, when not ok
};

// Fetches `file` from the server at `host` (a name or a numeric address) and
// `port`. Only packets from the server's host are read.
TftpResult tftpGet(const std::string &host, uint16_t port, const std::string &file, const TftpLimits &limits = {});

}  // namespace zep::emu
