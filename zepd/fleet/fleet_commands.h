// SPDX-License-Identifier: Apache-2.0
// zepd fleet: many cards in one directory, made at once and served by one
// zepd (zepd serve --fleet, fleet_serve.h), with verbs that take a chosen
// part of the fleet down, reset it, slow it down or fault it.
#pragma once

#include "zepd/fleet/fleet_serve.h"

namespace zep::zepd::fleet {

// zepd fleet init|stop|start|reset|fault|slow|drop|status ...
int fleetCommand(int argc, char** argv);

}  // namespace zep::zepd::fleet
