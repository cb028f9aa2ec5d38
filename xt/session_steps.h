// SPDX-License-Identifier: Apache-2.0
// Steps of one invocation, shared between the session's files.
#pragma once

namespace zep::xt {

enum class DetectResult { Done, ShowHelp, Failed };

// Sets card_type from the controller's platform objects. helpAlone: the
// command line is "help" alone, which is answered even when the controller
// cannot be read.
DetectResult detectPlatform(bool helpAlone);

}  // namespace zep::xt
