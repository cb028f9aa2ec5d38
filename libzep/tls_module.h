// SPDX-License-Identifier: Apache-2.0
// The controller library's TLS module, libzep4-tls.so.6: everything of the
// library that needs libssl and libcrypto: the remote transport and the
// emulated card's certificate work (its transfers, with libcurl, are the
// transfer module's: transfer_module.h). libzep4 loads it on first use (a
// remote transport configured, a certificate made or checked, a file handed
// to the local card), found beside libzep4 through its RUNPATH ($ORIGIN) or
// LD_LIBRARY_PATH like the libraries, so a local invocation that needs
// neither never loads OpenSSL. Built from the same tree as libzep4: a module
// of another build is refused by its stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/key_material.h"
#include "emulator/ssl_crypto.h"
#include "libzep/stats.h"
#include "zep/libzep.h"

namespace zep::lib {

inline constexpr char kTlsModuleName[] = "libzep4-tls.so.6";
inline constexpr char kTlsModuleEntry[] = "zep_tls_module";
// Changed with every change of the tables below.
inline constexpr int kTlsModuleStamp = 3;

// What libzep4 lends the module: the invocation's counters.
struct TlsHost {
  int stamp;
  void (*count)(stats::Counter which);
  void (*report)();
};

struct TlsModule {
  int stamp;
  // The remote transport (libzep/remote/transport.h).
  bool (*configured)();
  int (*configure)(const TransportParams* p);
  int (*open)();
  int (*close)();
  bool (*closeForReopen)();
  int (*getTransportType)(const char* host, int* kind);
  int (*sendRecCmd)(int type, const char* command, char* reply, int replySize, int* fwCode);
  int (*objectIdGet)(int type, int groupId, int objectId, int index, char* buf, int bufSize, int* fwStatus);
  int (*objectIdSet)(int type, int groupId, int objectId, int index, const char* value, int* fwStatus);
  int (*setTimeOnCard)(int type, std::int32_t utcTime, std::int32_t offset);
  int (*setHostnameOnCard)(int type, const char* name);
  int (*setOsNameOnCard)(int type, const char* name);
  int (*setOsTypeOnCard)(int type, std::uint32_t osType);
  int (*getFile)(int type, const char* localPath, const char* controllerFile);
  int (*putFile)(int type, const char* localPath, const char* controllerFile);
  bool (*errorText)(int status, char* buf, int capacity);
  // The card's certificate work (emulator/ssl_crypto.h, key_material.h).
  emu::ssl::CsrOutcome (*generateCsr)(const emu::ssl::CsrSettings& settings);
  std::optional<emu::ssl::Identity> (*selfSigned)(const std::string& commonName);
  emu::ssl::CertCheck (*checkServerCertificate)(const std::string& data, const std::string& keyPem);
  emu::ssl::CertCheck (*checkCaCertificate)(const std::string& data);
  std::string (*describeCertificate)(const std::string& certPem, bool bare);
  emu::KeySplit (*splitPrivateKeys)(std::string_view data);
};

using TlsModuleEntry = const TlsModule* (*)(const TlsHost* host);

// libzep4's side: the module, loaded at the first call; null when it cannot
// be, with the reason in tlsModuleError().
const TlsModule* tlsModule();
// Whether it is loaded, without loading it.
[[nodiscard]] bool tlsModuleLoaded();
const std::string& tlsModuleError();

}  // namespace zep::lib
