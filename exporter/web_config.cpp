// SPDX-License-Identifier: Apache-2.0
#include "exporter/web_config.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/safe_file.h"
#include "exporter/secret_file.h"

namespace zep::exporter {
namespace {

std::string text(const YAML::Node &map, const char *key) {
  const YAML::Node node = map[key];
  return node && node.IsScalar() ? node.as<std::string>() : std::string();
}

// The TLS files OpenSSL opens by name when the server starts: a FIFO there
// would hang the start, a key others may read is no longer a secret.
std::string tlsFileProblem(const std::string &path, bool key) {
  zep::common::Fd fd(zep::common::openForReading(path));
  struct stat st {};
  if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return "cannot read the TLS " + std::string(key ? "key " : "certificate ") + path + " (a regular file is needed)";
  }
  if (key && (st.st_mode & 077) != 0) return "the TLS key " + path + " may be read by others (chmod 600 it)";
  return {};
}

}  // namespace

std::optional<WebConfig> loadWebConfig(const std::string &path, std::string &error) {
  std::string bytes;
  if (!zep::common::readFile(path, bytes, 64 * 1024)) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  WebConfig web;
  try {
    const YAML::Node root = YAML::Load(bytes);
    if (!root.IsMap()) {
      error = path + ": expected a mapping";
      return std::nullopt;
    }
    for (const auto &entry : root) {
      const std::string key = entry.first.as<std::string>();
      if (key != "tls_server_config" && key != "basic_auth") {
        error = path + ": line " + std::to_string(entry.first.Mark().line + 1) + ": unknown key \"" + key + "\"";
        return std::nullopt;
      }
    }
    if (const YAML::Node tls = root["tls_server_config"]) {
      web.certFile = text(tls, "cert_file");
      web.keyFile = text(tls, "key_file");
      if (web.certFile.empty() || web.keyFile.empty()) {
        error = path + ": tls_server_config needs cert_file and key_file";
        return std::nullopt;
      }
      for (const bool key : {false, true}) {
        if (const std::string why = tlsFileProblem(key ? web.keyFile : web.certFile, key); !why.empty()) {
          error = path + ": " + why;
          return std::nullopt;
        }
      }
    }
    if (const YAML::Node auth = root["basic_auth"]) {
      if (auth["password"]) {
        error = path + ": basic_auth: give password_file, never the password";
        return std::nullopt;
      }
      web.user = text(auth, "user");
      const std::string file = text(auth, "password_file");
      Secret secret;
      std::string why;
      if (web.user.empty() || file.empty()) {
        error = path + ": basic_auth needs user and password_file";
        return std::nullopt;
      }
      if (!readSecretFile(file, secret, why)) {
        error = path + ": " + why;
        return std::nullopt;
      }
      web.password = secret.text();
    }
  } catch (const YAML::Exception &e) {
    error = path + ": " + e.what();
    return std::nullopt;
  }
  return web;
}

bool authorised(const WebConfig &web, const std::string &header) {
  if (web.user.empty()) return true;
  constexpr std::string_view kBasic = "Basic ";
  if (header.size() > 4096 || header.compare(0, kBasic.size(), kBasic) != 0) return false;
  const std::string encoded = header.substr(kBasic.size());
  std::vector<unsigned char> decoded(encoded.size() + 4);
  const int n = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char *>(encoded.data()),
                                static_cast<int>(encoded.size()));
  if (n < 0) return false;
  std::string plain(reinterpret_cast<const char *>(decoded.data()), static_cast<std::size_t>(n));
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  for (auto it = encoded.rbegin(); it != encoded.rend() && *it == '=' && padding < 2; ++it) ++padding;
  plain.resize(plain.size() >= padding ? plain.size() - padding : 0);
  const auto colon = plain.find(':');
  if (colon == std::string::npos) return false;
  // Both halves compared, whatever the first gives.
  const bool user = sameSecret(plain.substr(0, colon), web.user);
  const bool password = sameSecret(plain.substr(colon + 1), web.password);
  OPENSSL_cleanse(plain.data(), plain.size());
  return user && password;
}

}  // namespace zep::exporter
