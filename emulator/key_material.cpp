// SPDX-License-Identifier: Apache-2.0
#include "emulator/key_material.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace zep::emu {

namespace {

// Splits a file into its PEM private key blocks and everything else, and recognises a file that is
// a single DER key. splitPrivateKeys() scans for BEGIN lines, lets isKeyBoundary() pick those of
// private keys, and cuts from there past the matching END line. Certificates and other blocks stay
// in the rest. The DER test runs only when no PEM block was found.
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kKeyLabelEnd = "PRIVATE KEY-----";

// Where the line of a PEM boundary starting at `at` ends (past its line end).
size_t lineEnd(std::string_view data, size_t at) {
  const size_t newline = data.find('\n', at);
  return newline == std::string_view::npos ? data.size() : newline + 1;
}

// The label must end in "PRIVATE KEY" and sit on one line with its marker, so "-----BEGIN RSA
// PRIVATE KEY-----" passes and "-----BEGIN PUBLIC KEY-----" does not.
bool isKeyBoundary(std::string_view data, size_t at, std::string_view marker) {
  if (data.substr(at, marker.size()) != marker) return false;
  const size_t end = data.find("-----", at + marker.size());
  if (end == std::string_view::npos) return false;
  const size_t labelEnd = end + 5;
  return labelEnd >= kKeyLabelEnd.size() &&
         data.substr(labelEnd - kKeyLabelEnd.size(), kKeyLabelEnd.size()) == kKeyLabelEnd &&
         data.substr(at, labelEnd - at).find('\n') == std::string_view::npos;
}

bool isDerKey(std::string_view data) {
  if (data.empty() || data.size() > (1u << 20)) return false;
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  // The d2i calls move `at` past what they parsed, so comparing it with the end rejects a key
  // followed by other bytes.
  const unsigned char *at = bytes;
  EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &at, static_cast<long>(data.size()));
  const bool whole = key != nullptr && at == bytes + data.size();
  EVP_PKEY_free(key);
  if (whole) return true;
  // An encrypted PKCS#8 key parses as such without its password.
  at = bytes;
  X509_SIG *sealed = d2i_X509_SIG(nullptr, &at, static_cast<long>(data.size()));
  const bool sealedWhole = sealed != nullptr && at == bytes + data.size();
  X509_SIG_free(sealed);
  return sealedWhole;
}

}  // namespace

KeySplit splitPrivateKeys(std::string_view data) {
  KeySplit split;
  size_t copied = 0;
  for (size_t at = data.find(kBegin); at != std::string_view::npos; at = data.find(kBegin, at + 1)) {
    // A BEGIN line inside a block already cut belongs to that block.
    if (at < copied || !isKeyBoundary(data, at, kBegin)) continue;
    // Any private key END line closes the block, even with a label unlike the BEGIN line's; other
    // END lines are passed over.
    size_t end = data.find(kEnd, at);
    while (end != std::string_view::npos && !isKeyBoundary(data, end, kEnd)) end = data.find(kEnd, end + 1);
    const size_t stop = end == std::string_view::npos ? data.size() : lineEnd(data, end);
    split.rest.append(data.substr(copied, at - copied));
    split.keys.emplace_back(data.substr(at, stop - at));
    copied = stop;
    if (stop >= data.size()) break;
  }
  split.rest.append(data.substr(std::min(copied, data.size())));
  // `rest` still holds the whole file when this is true, so a caller must check derKey before
  // storing `rest`.
  split.derKey = split.keys.empty() && isDerKey(data);
  return split;
}

}  // namespace zep::emu
