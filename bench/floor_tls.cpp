// SPDX-License-Identifier: Apache-2.0
// The floor under a remote zepctl invocation: one process that makes one
// verified TLS connection to zepd (trusting the card's own certificate, as
// ZEP_CA_FILE would), asks one question (the transport kind) and leaves.
//
//   floor_tls PORT CERTIFICATE_FILE
#include <cstdio>
#include <cstdlib>

#include "bench/bench_tls.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: floor_tls PORT CERTIFICATE_FILE\n", stderr);
    return 2;
  }
  zep::bench::TlsContext ctx = zep::bench::clientContext(argv[2]);
  if (!ctx) {
    std::fprintf(stderr, "floor_tls: cannot use %s\n", argv[2]);
    return 1;
  }
  std::string error;
  zep::bench::Client client;
  zep::proto::Frame reply;
  if (!client.connect(ctx.get(), std::atoi(argv[1]), error) ||
      !client.call(zep::proto::kTransportKind, {}, reply, error)) {
    std::fprintf(stderr, "floor_tls: %s\n", error.c_str());
    return 1;
  }
  auto answer = zep::proto::decode<zep::proto::TransportKindReply>(reply.payload);
  client.bye();
  return answer && answer->status == 0 ? 0 : 1;
}
