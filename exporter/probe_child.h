// SPDX-License-Identifier: Apache-2.0
// The probe child: one process per probe, since libzep4 holds one
// connection per process (configuring a second transport drops the first).
// It reads a ProbeRequest on standard input, logs into the card once,
// writes the card's metrics on standard output and exits 0; it exits 1
// with "error: REASON" on standard error when the card cannot be reached.
#pragma once

namespace zep::exporter {

int probeChildMain();

}  // namespace zep::exporter
