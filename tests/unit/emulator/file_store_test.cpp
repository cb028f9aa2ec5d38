// SPDX-License-Identifier: Apache-2.0
// The card's file store: names, sizes, the store's total and file count,
// private keys never kept, transfer files gone once their step is done.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "card_fixture.h"
#include "emulator/file_store.h"
#include "emulator/fw_privilege.h"
#include "emulator/key_material.h"
#include "emulator/ssl_crypto.h"
#include "support/row_trace.h"
#include "zep/libzep.h"

namespace {

namespace emu = zep::emu;
namespace files = zep::emu::files;
using emutest::TempCard;

constexpr char kCert[] = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

std::string keyBlock(const std::string &label) {
  return "-----BEGIN " + label + "-----\nU0VDUkVU\n-----END " + label + "-----\n";
}

std::string derKey() {
  EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  unsigned char *out = nullptr;
  const int n = i2d_PrivateKey(key, &out);
  std::string der(reinterpret_cast<char *>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  EVP_PKEY_free(key);
  return der;
}

TEST(KeyMaterial, PrivateKeyBlocksAreCutOut) {
  struct Case {
    std::string data;
    std::string rest;
    size_t keys;
  };
  const Case cases[] = {
      {std::string(kCert) + keyBlock("PRIVATE KEY"), kCert, 1},
      {keyBlock("RSA PRIVATE KEY") + kCert, kCert, 1},
      {keyBlock("EC PRIVATE KEY") + kCert + keyBlock("ENCRYPTED PRIVATE KEY"), kCert, 2},
      // A block left open runs to the end of the file.
      {std::string(kCert) + "-----BEGIN PRIVATE KEY-----\nU0VDUkVU\n", kCert, 1},
      // Public material stays.
      {keyBlock("PUBLIC KEY") + kCert, keyBlock("PUBLIC KEY") + kCert, 0},
      {"-----BEGIN PRIVATE KEY\nno boundary\n", "-----BEGIN PRIVATE KEY\nno boundary\n", 0},
  };
  for (const Case &c : cases) {
    ZEP_TRACE_ROW(cases, c);
    const emu::KeySplit split = emu::splitPrivateKeys(c.data);
    EXPECT_EQ(split.rest, c.rest) << c.data;
    EXPECT_EQ(split.keys.size(), c.keys) << c.data;
    EXPECT_FALSE(split.derKey);
  }
  EXPECT_TRUE(emu::splitPrivateKeys(derKey()).derKey);
}

TEST(FileStore, NamesSizesAndTheStoreTotalAreBounded) {
  TempCard card;
  struct Case {
    std::string name;
    size_t size;
    int status;
  };
  const Case cases[] = {
      {"notes.txt", 10, ZEP_ST_OK},
      {"", 1, ZEP_ST_BAD_ARGUMENT},
      {"../card.db", 1, ZEP_ST_BAD_ARGUMENT},
      {"a\nb", 1, ZEP_ST_BAD_ARGUMENT},
      {"with blank", 1, ZEP_ST_BAD_ARGUMENT},
      {std::string(files::kMaxNameBytes, 'n'), 1, ZEP_ST_OK},
      {std::string(files::kMaxNameBytes + 1, 'n'), 1, ZEP_ST_BAD_ARGUMENT},
      {"big.bin", files::kMaxFileBytes + 1, ZEP_ST_TOO_LARGE},
      // What every login may fetch is small.
      {std::string(files::kCertFile), files::kMaxCertificateBytes + 1, ZEP_ST_TOO_LARGE},
      {std::string(files::kCsrFile), files::kMaxCertificateBytes + 1, ZEP_ST_TOO_LARGE},
      {std::string(files::kCertFile), files::kMaxCertificateBytes, ZEP_ST_OK},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(card->checkFilePut(c.name, c.size), c.status) << c.name;
    EXPECT_EQ(card->writeFile(c.name, std::string(c.size, 'x')), c.status) << c.name;
  }
  // Up to the store's total, a file replacing one of its name counted once.
  const std::string image(files::kMaxFileBytes, 'i');
  ASSERT_EQ(card->writeFile("image", image), ZEP_ST_OK);
  ASSERT_EQ(card->writeFile("image", image), ZEP_ST_OK);
  const std::uint64_t held = 10 + 1 + files::kMaxCertificateBytes;  // the cases above that were taken
  const std::uint64_t room = files::kMaxStoreBytes - files::kMaxFileBytes - held;
  ASSERT_EQ(card->writeFile("rest", std::string(room, 'r')), ZEP_ST_OK);
  EXPECT_EQ(card->writeFile("one-more", "x"), ZEP_ST_TOO_LARGE);
  EXPECT_EQ(card->checkFilePut("rest", room + 1), ZEP_ST_TOO_LARGE);
  std::string data;
  EXPECT_EQ(card->readFile("one-more", data), ZEP_ST_NOT_FOUND);
}

TEST(FileStore, TheNumberOfFilesIsBounded) {
  TempCard card;
  for (std::int64_t i = 0; i < files::kMaxFiles; ++i)
    ASSERT_EQ(card->writeFile("f" + std::to_string(i), "x"), ZEP_ST_OK) << i;
  EXPECT_EQ(card->writeFile("one-more", "x"), ZEP_ST_TOO_LARGE);
  EXPECT_EQ(card->writeFile("f0", "replaced"), ZEP_ST_OK);
}

TEST(FileStore, NoPrivateKeyIsKept) {
  TempCard card;
  const std::string key = keyBlock("PRIVATE KEY");
  ASSERT_EQ(card->writeFile("notes.pem", std::string(kCert) + key), ZEP_ST_OK);
  std::string data;
  ASSERT_EQ(card->readFile("notes.pem", data), ZEP_ST_OK);
  EXPECT_EQ(data, kCert);
  EXPECT_EQ(card->writeFile("key.der", derKey()), ZEP_ST_BAD_ARGUMENT);
  EXPECT_EQ(card->readFile("key.der", data), ZEP_ST_NOT_FOUND);
}

TEST(FileStore, ACertificateComesWithItsKeyAndGoesOnceInstalled) {
  TempCard card;
  // A pair not made from the card's CSR: its key is what installs it.
  auto pair = emu::ssl::selfSigned("zep.example");
  ASSERT_TRUE(pair);
  ASSERT_EQ(card->writeFile(files::kCertFile, pair->certPem + pair->keyPem), ZEP_ST_OK);
  std::string stored;
  ASSERT_EQ(card->readFile(files::kCertFile, stored), ZEP_ST_OK);
  EXPECT_EQ(stored.find("PRIVATE KEY"), std::string::npos) << stored;

  auto installed = card.run("sslcertdownload -t 1");
  EXPECT_EQ(installed.code, 0) << installed.reply;
  EXPECT_EQ(card->readFile(files::kCertFile, stored), ZEP_ST_NOT_FOUND);
  EXPECT_NE(card.run("sslcertview -t 1").reply.find("zep.example"), std::string::npos);

  // Without its key, a certificate that does not match the CSR is refused.
  auto other = emu::ssl::selfSigned("other.example");
  ASSERT_EQ(card->writeFile(files::kCertFile, other->certPem), ZEP_ST_OK);
  EXPECT_NE(card.run("sslcertdownload -t 1").code, 0);
}

TEST(FileStore, TheFirmwareImageGoesWhenProgrammingStarts) {
  TempCard card;
  ASSERT_EQ(card->writeFile(files::kImageFile, "not an image"), ZEP_ST_OK);
  EXPECT_NE(card.run("d_fwupdate -c").code, 0);
  std::string data;
  EXPECT_EQ(card->readFile(files::kImageFile, data), ZEP_ST_OK);  // a check keeps it
  EXPECT_EQ(card.run("d_fwupdate -u").code, 0);
  EXPECT_EQ(card->readFile(files::kImageFile, data), ZEP_ST_NOT_FOUND);
}

TEST(FileStore, WhoMayFetchWhat) {
  struct Case {
    std::string_view name;
    files::Access access;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {files::kCsrFile, files::Access::kFetch, emu::priv::kLogin},
      {files::kCertFile, files::Access::kFetch, emu::priv::kLogin},
      {files::kImageFile, files::Access::kFetch, emu::priv::kFirmware},
      {"anything.bin", files::Access::kFetch, emu::priv::kFirmware},
      {files::kCertFile, files::Access::kPut, emu::priv::kFirmware},
      {files::kCsrFile, files::Access::kPut, emu::priv::kFirmware},
  };
  for (const Case &c : cases) EXPECT_EQ(files::need(c.name, c.access), c.bits) << c.name;
}

}  // namespace
