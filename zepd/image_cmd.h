// SPDX-License-Identifier: Apache-2.0
// zepd's firmware image commands: making images in the card's format, looking
// into one, and setting how fast the card's updates move on.
#pragma once

namespace zep::zepd {

// zepd image build --platform N --version V -o FILE [--size BYTES] [--seed N]
// zepd image show FILE
// zepd image pace [--state DIR] [--clock queries|seconds] [--loading-queries N]
//                 [--programming-queries N] [--loading-seconds N]
//                 [--programming-seconds N] [--tftp-wait-ms N] [--tftp-resends N]
//                 [--reset-seconds N]
// 0; 1 after a message on standard error; 2 for a usage error. `show` gives
// 1 for an image that fails its checks.
[[nodiscard]] int imageCommand(int argc, char **argv);

}  // namespace zep::zepd
