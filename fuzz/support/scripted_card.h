// SPDX-License-Identifier: Apache-2.0
// A controller library that answers from a fuzzer's input: every firmware
// exchange and every object read takes its reply, its firmware code and its
// transport status from the bytes that are left. When they run out, the card
// answers with a firmware failure, so every listing loop comes to an end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zep::fuzz {

// Installs the scripted library as pLibzep, with the tool's output switched
// off (g_verbo 0) and standard input at its end (the "[more]" prompt reads EOF).
void installScriptedCard(const std::uint8_t *data, std::size_t size);

// The bytes that remain of the input, for a target that parses them itself.
std::string takeRest();

// A few bits of the input, for the choices a target makes itself.
unsigned takeChoice(unsigned bound);

// Number of exchanges answered since installScriptedCard.
int exchanges();

}  // namespace zep::fuzz
