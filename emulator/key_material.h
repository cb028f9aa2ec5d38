// SPDX-License-Identifier: Apache-2.0
// Private keys inside a file handed to the card. The card's file store never
// keeps one: a key block is cut out of the file before it is stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zep::emu {

struct KeySplit {
  std::string rest;               // the file without its private key blocks
  std::vector<std::string> keys;  // the PEM key blocks cut out, in file order
  bool derKey = false;            // the whole file is one private key in DER form
};

// Cuts out every PEM block whose label ends in "PRIVATE KEY" (PKCS#8,
// encrypted PKCS#8, RSA, EC, ...); a block left open runs to the end.
KeySplit splitPrivateKeys(std::string_view data);

}  // namespace zep::emu
