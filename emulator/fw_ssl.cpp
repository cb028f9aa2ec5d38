// SPDX-License-Identifier: Apache-2.0
// The card's SSL commands: CSR generation with its status, taking in and
// handing out certificates, and showing them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emulator/card_state.h"
#include "emulator/file_store.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_values.h"
#include "emulator/object_store.h"
#include "emulator/ssl_store.h"

namespace zep::emu {

namespace {

namespace ssl = zep::emu::ssl;

// The file clients transfer certificates through, and the generated CSR.
constexpr std::string_view kCertFile = files::kCertFile;
constexpr std::string_view kCsrFile = files::kCsrFile;

constexpr uint32_t kInProgress = 0x40040006;
// Status queries that still find the generation running after "-g".
constexpr std::string_view kPollsSetting = "ssl.csr_polls";
constexpr std::string_view kDefaultPolls = "1";

// Firmware codes of these commands beyond the common ones.
constexpr int kBusy = 7;
constexpr int kCertRefused = 8;

constexpr std::string_view kCsrUsage = "sslcsrgen -g | -s";
constexpr std::string_view kTakeUsage = "sslcertdownload [-t <1|2>]";
constexpr std::string_view kGetUsage = "sslcertget [-t <1|2>]";
constexpr std::string_view kViewUsage = "sslcertview [-t <1|2>] [-A]";

// cfgZepSecurity objects of the CSR.
constexpr int kGroupSecurity = 18;
struct CsrObject {
  int object;
  std::string ssl::CsrSettings::*field;
};
constexpr CsrObject kCsrObjects[] = {
    {2, &ssl::CsrSettings::keySize},          {3, &ssl::CsrSettings::commonName}, {4, &ssl::CsrSettings::organization},
    {5, &ssl::CsrSettings::organizationUnit}, {6, &ssl::CsrSettings::locality},   {7, &ssl::CsrSettings::state},
    {8, &ssl::CsrSettings::country},          {9, &ssl::CsrSettings::email},
};

// Without a common name of its own the CSR names the card.
constexpr int kGroupIdInfo = 1, kObjectZepName = 6;

ssl::CsrSettings csrSettings(Database &db) {
  ssl::CsrSettings settings;
  // An object never set leaves its field empty.
  for (const CsrObject &o : kCsrObjects) (void)readObject(db, kGroupSecurity, o.object, 0, settings.*o.field);
  if (settings.commonName.empty()) (void)readObject(db, kGroupIdInfo, kObjectZepName, 0, settings.commonName);
  return settings;
}

void writeCardFile(Database &db, std::int64_t now, std::string_view name, std::string_view data) {
  files::write(db, name, data, now);
}

// The transferred certificate has been installed: neither it nor the key
// that came with it stays.
void transferDone(Database &db) {
  files::remove(db, kCertFile);
  ssl::keepUploadedKey(db, "");
}

std::string statusText(uint32_t status) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%x\r\n", status);
  return text;
}

// The key pair and CSR are made at once; the status reports the generation
// as running for a few more queries, as the card's slow processor would.
FwReply startCsr(FwContext &context) {
  Database &db = context.db;
  ssl::CsrState state = ssl::loadCsr(db);
  if (state.pollsLeft > 0) return fwError(kBusy, "ERROR: CSR generation already in progress\n");
  const ssl::CsrOutcome outcome = ssl::generateCsr(csrSettings(db));
  state.status = outcome.failure;
  state.pollsLeft = leadingNumber(setting(db, kPollsSetting, kDefaultPolls));
  if (outcome.failure == 0) {
    state.keyPem = outcome.result.keyPem;
    writeCardFile(db, context.now, kCsrFile, outcome.result.csrPem);
  }
  ssl::saveCsr(db, state);
  return fwOk("CSR generation started\n");
}

FwReply csrStatus(FwContext &context) {
  ssl::CsrState state = ssl::loadCsr(context.db);
  if (state.pollsLeft > 0) {
    --state.pollsLeft;
    ssl::saveCsr(context.db, state);
    return fwOk(statusText(kInProgress));
  }
  return fwOk(statusText(state.status));
}

FwReply sslcsrgen(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "gs", error);
  if (!options) return usageError(error, kCsrUsage);
  if (options->has('g') == options->has('s') || !options->positional.empty()) {
    return usageError("ERROR: give one of -g and -s\n", kCsrUsage);
  }
  return options->has('g') ? startCsr(context) : csrStatus(context);
}

// The certificate type of -t (1 when not given); 0 for anything else.
int certType(FwArgs args, std::string_view letters, std::string_view usage, FwOptions &options, FwReply &refusal) {
  std::string error;
  auto scanned = scanFwOptions(args, letters, error);
  if (!scanned) {
    refusal = usageError(error, usage);
    return 0;
  }
  options = *scanned;
  const std::string value = options.has('t') ? options.value('t') : "1";
  const long type = std::strtol(value.c_str(), nullptr, 0);
  if ((type != ssl::kServerCert && type != ssl::kAdCaCert) || !options.positional.empty()) {
    refusal = usageError("ERROR: invalid certificate type \"" + value + "\"\n", usage);
    return 0;
  }
  return static_cast<int>(type);
}

// Installs the certificate just transferred as "sslcert".
FwReply sslcertdownload(FwContext &context, FwArgs args) {
  FwOptions options;
  FwReply refusal;
  const int type = certType(args, "t:", kTakeUsage, options, refusal);
  if (type == 0) return refusal;
  Database &db = context.db;
  const auto data = files::read(db, kCertFile);
  if (!data) return fwError(fw::kNotFound, "ERROR: no certificate has been transferred to the ZEP\n");
  if (type == ssl::kServerCert) {
    // The key of the card's CSR, or else the one the certificate came with.
    std::string keyPem = ssl::loadCsr(db).keyPem;
    ssl::CertCheck check = ssl::checkServerCertificate(*data, keyPem);
    if (const std::string uploaded = ssl::uploadedKey(db); !check.refusal.empty() && !uploaded.empty()) {
      if (ssl::CertCheck second = ssl::checkServerCertificate(*data, uploaded); second.refusal.empty()) {
        check = std::move(second);
        keyPem = uploaded;
      }
    }
    if (!check.refusal.empty()) return fwError(kCertRefused, check.refusal);
    ssl::saveCert(db, type, {check.certPem, keyPem}, true, context.now);
    transferDone(db);
    files::remove(db, kCsrFile);
    return fwOk("Server certificate installed; it is presented from the next connection on\n");
  }
  const ssl::CertCheck check = ssl::checkCaCertificate(*data);
  if (!check.refusal.empty()) return fwError(kCertRefused, check.refusal);
  ssl::saveCert(db, type, {check.certPem, ""}, true, context.now);
  transferDone(db);
  return fwOk("Active Directory CA certificate installed\n");
}

std::optional<ssl::Identity> certOfType(Database &db, int type) {
  return type == ssl::kServerCert ? ssl::serverIdentity(db) : ssl::loadCert(db, type);
}

FwReply missing(int type) {
  return fwError(fw::kNotFound, type == ssl::kServerCert ? "ERROR: no server certificate is available\n"
                                                         : "ERROR: no Active Directory CA certificate is installed\n");
}

// The firmware of a Pelo/O card cannot hand its certificates out; it says so
// with this code.
constexpr int kDownloadNotSupported = 1;

// Puts the certificate of the type into "sslcert" for the client to fetch.
FwReply sslcertget(FwContext &context, FwArgs args) {
  if (context.platform.bit == kPeloO) {
    return fwError(kDownloadNotSupported, "ERROR: certificate download is not supported\n");
  }
  FwOptions options;
  FwReply refusal;
  const int type = certType(args, "t:", kGetUsage, options, refusal);
  if (type == 0) return refusal;
  const auto cert = certOfType(context.db, type);
  if (!cert) return missing(type);
  writeCardFile(context.db, context.now, kCertFile, cert->certPem);
  return fwOk("");
}

FwReply sslcertview(FwContext &context, FwArgs args) {
  FwOptions options;
  FwReply refusal;
  const int type = certType(args, "t:A", kViewUsage, options, refusal);
  if (type == 0) return refusal;
  const auto cert = certOfType(context.db, type);
  if (!cert) return missing(type);
  return fwOk(ssl::describeCertificate(cert->certPem, options.has('A')));
}

void seed(FwContext &context) { setSetting(context.db, kPollsSetting, kDefaultPolls); }

const FwCommand kCommands[] = {
    // -s only reads the status; -g makes a new key and CSR.
    {"sslcsrgen", sslcsrgen, FwNeed::withOption(priv::kLogin, "g", priv::kConfigure), kAllPlatforms, false,
     "generate a CSR or show its status", kCsrUsage},
    {"sslcertdownload", sslcertdownload, kNeedFirmware, kAllPlatforms, false,
     "install the certificate transferred as sslcert", kTakeUsage},
    // Writes the certificate into the file store.
    {"sslcertget", sslcertget, kNeedConfigure, kAllPlatforms, false, "prepare a certificate for download", kGetUsage},
    {"sslcertview", sslcertview, kNeedLogin, kAllPlatforms, true, "view a server or Active Directory CA certificate",
     kViewUsage},
};

}  // namespace

extern const FwModule fwSslModule{"ssl", ssl::kSslSchema, seed, kCommands};

}  // namespace zep::emu
