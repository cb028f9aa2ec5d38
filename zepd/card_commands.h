// SPDX-License-Identifier: Apache-2.0
// zepd's commands on a card's state: creating it, its fault table, and a
// summary. Each takes the words after "zepd" (argv[0] is the command name)
// and returns the exit status: 0 ok, 1 failure, 2 usage; messages go to
// standard error.
#pragma once

namespace zep::zepd {

// zepd init [--state DIR] [--platform NAME] [--force]
[[nodiscard]] int initCommand(int argc, char **argv);
// zepd fault [--state DIR] add|list|clear ...
[[nodiscard]] int faultCommand(int argc, char **argv);
// zepd show [--state DIR]
[[nodiscard]] int showCommand(int argc, char **argv);
// zepd clock [--state DIR] show|advance SECONDS|set EPOCH|reset
[[nodiscard]] int clockCommand(int argc, char **argv);
// zepd sensor [--state DIR] show|load PERCENT|fan NAME fail|ok|clear
[[nodiscard]] int sensorCommand(int argc, char **argv);

}  // namespace zep::zepd
