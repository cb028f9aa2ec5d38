// SPDX-License-Identifier: Apache-2.0
// What one fwupdate run has gathered from its options, and the helpers its
// steps share: the bounded command line, error texts with the header, and the
// blank-out line that wipes a progress text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/report.h"
#include "zep/zepctlxt.h"

namespace zep::fwupdate {

constexpr std::size_t kLineMax = SPADM_CMD_LEN - 1;  // the line lives in 256 bytes
constexpr std::size_t kPathMax = 159;                // image path and directory: 160 bytes
constexpr std::size_t kClientIdMax = 19;             // client identifier: 20 bytes
constexpr std::size_t kMessageSize = 320;

constexpr char kStatusQuery[] = "d_fwupdate -s";
constexpr char kDefaultImage[] = "firmimg.bin";
constexpr char kControllerImage[] = "firmimg.bin";  // the name the card stores an upload under

struct Request {
  std::string line = "d_fwupdate ";
  std::string imagePath = kDefaultImage;
  std::string directory;
  std::string clientId;
  bool program = false;  // -u
  bool tftp = false;     // -g
  bool upload = false;   // -p
  bool file = false;     // -f
  bool dir = false;      // -d
  bool address = false;  // -a
};

// Either the scan went through, or the command ends now with `status`.
struct ScanEnd {
  bool ended = false;
  int status = 0;
};

ScanEnd scanOptions(int argc, char **argv, Request &request);

// Appends `piece` to the command line; when it would pass 255 characters the
// line is left as it was, `tooLong` (a "%s" form for the header) is printed
// and false is returned.
[[nodiscard]] bool appendToLine(Request &request, std::string_view piece, zep::runtime::HeadedForm tooLong);

// Prints `form` with the header for its "%s" at level 2; 255.
int reportError(zep::runtime::HeadedForm form);

// Prints `text` as ordinary output.
void say(const char *text);

// The short blank-out line: "\r", 75 spaces, "\r".
void blankOut();

[[nodiscard]] int uploadImage(const Request &request);
int tftpUpdate(Request &request);
[[nodiscard]] int directUpdate(Request &request);

// Polling "d_fwupdate -s" after the update line went out. `program` tells a
// TFTP load whether programming follows it.
[[nodiscard]] int pollTftp(bool program);
int pollDirect();

}  // namespace zep::fwupdate
