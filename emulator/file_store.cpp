// SPDX-License-Identifier: Apache-2.0
#include "emulator/file_store.h"

#include <algorithm>

#include "zep/libzep.h"

namespace zep::emu::files {

// Keeps the card's files as rows of the files table and decides what may go in. checkPut is the
// gate: it tests the name, then the size limit of that name, then the totals of the store, and
// returns a status without writing. write does no check, so checkPut must have passed first. The
// name test lets through no space, control byte or path separator.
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
  // The row being replaced is taken out of the count and the bytes: with 32 files stored, a put
  // over one of them counts 31 and passes, while a new name counts 32 and is refused.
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
