// SPDX-License-Identifier: Apache-2.0
#include "proto/revision.h"

#include <cstring>
#include <string_view>

namespace zep::proto {
namespace {

// The ALPN names, newest first; revision 1 has none on the wire.
constexpr std::string_view kRevision2Name = "zep/2";
constexpr unsigned char kOffer[] = {5, 'z', 'e', 'p', '/', '2'};

int selectRevision(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                   unsigned int inLength, void*) {
  // The client's list: length-prefixed names. Anything malformed or
  // unknown leaves revision 1 (no ALPN answer), never a failed handshake.
  for (unsigned int at = 0; at < inLength;) {
    const unsigned int length = in[at];
    if (length == 0 || at + 1 + length > inLength) break;
    const std::string_view name(reinterpret_cast<const char*>(in + at + 1), length);
    if (name == kRevision2Name) {
      *out = in + at + 1;
      *outLength = static_cast<unsigned char>(length);
      return SSL_TLSEXT_ERR_OK;
    }
    at += 1 + length;
  }
  return SSL_TLSEXT_ERR_NOACK;
}

}  // namespace

bool offerRevisions(SSL* ssl) { return SSL_set_alpn_protos(ssl, kOffer, sizeof kOffer) == 0; }

void acceptRevisions(SSL_CTX* ctx) { SSL_CTX_set_alpn_select_cb(ctx, selectRevision, nullptr); }

int agreedRevision(const SSL* ssl) {
  const unsigned char* name = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(ssl, &name, &length);
  if (name != nullptr && std::string_view(reinterpret_cast<const char*>(name), length) == kRevision2Name) {
    return kRevision2;
  }
  return kRevision1;
}

}  // namespace zep::proto
