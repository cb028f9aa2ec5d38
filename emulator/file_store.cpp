#include "emulator/file_store.h"

#include <algorithm>

#include "emulator/fw_privilege.h"
#include "zep/libzep.h"

namespace zep::emu::files {

namespace {

struct FileRule {
  std::string_view name;
  std::uint32_t fetch;     // bits a remote login needs to fetch it
  std::uint32_t put;       // and to put it
  std::uint64_t maxBytes;  // its largest size
};

// The CSR and the certificate the card hands out are what the tool's read
// commands fetch; neither holds a key, and both are small, as every login
// may have them. Every other name (the firmware image, anything a client
// stored) is the firmware and files privilege's.
constexpr FileRule kRules[] = {
    {kCsrFile, priv::kLogin, priv::kFirmware, kMaxCertificateBytes},
    {kCertFile, priv::kLogin, priv::kFirmware, kMaxCertificateBytes},
};
constexpr FileRule kOtherFiles{"", priv::kFirmware, priv::kFirmware, kMaxFileBytes};

const FileRule &ruleOf(std::string_view name) {
  for (const FileRule &rule : kRules)
    if (rule.name == name) return rule;
  return kOtherFiles;
}

}  // namespace

std::uint32_t need(std::string_view name, Access access) {
  const FileRule &rule = ruleOf(name);
  return access == Access::kFetch ? rule.fetch : rule.put;
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7f && c != '/' && c != '\\'; });
}

int checkPut(Database &db, std::string_view name, std::uint64_t size) {
  if (!validName(name)) return ZEP_ST_BAD_ARGUMENT;
  if (size > ruleOf(name).maxBytes) return ZEP_ST_TOO_LARGE;
  Statement s = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(length(data)), 0), "
      "COALESCE(SUM(CASE WHEN name = ?1 THEN length(data) ELSE 0 END), 0), "
      "COALESCE(SUM(name = ?1), 0) FROM files");
  s.bind(1, name);
  if (!s.step()) return ZEP_ST_IO;
  const std::int64_t count = s.integer(0) - s.integer(3);
  const auto others = static_cast<std::uint64_t>(s.integer(1) - s.integer(2));
  if (count >= kMaxFiles || others + size > kMaxStoreBytes) return ZEP_ST_TOO_LARGE;
  return ZEP_ST_OK;
}

std::optional<std::string> read(Database &db, std::string_view name) {
  return db.queryText("SELECT data FROM files WHERE name = ?", name);
}

void write(Database &db, std::string_view name, std::string_view data, std::int64_t now) {
  Statement s = db.prepare(
      "INSERT INTO files (name, data, modified) VALUES (?, ?, ?) "
      "ON CONFLICT(name) DO UPDATE SET data = excluded.data, modified = excluded.modified");
  s.bind(1, name).bindBlob(2, data).bind(3, now);
  s.step();
}

void remove(Database &db, std::string_view name) { db.run("DELETE FROM files WHERE name = ?", name); }

}  // namespace zep::emu::files
