// SPDX-License-Identifier: Apache-2.0
#include "emulator/card_state.h"

namespace zep::emu {

// Defines the core tables and the text lookups and writes over three of them: card_meta, settings
// and properties. Values go in and out as plain text, so callers such as the sensor and clock code
// do their own parsing and range checks. The statements can be run again on an existing database
// without touching its rows.
const std::string_view kCoreSchema = R"sql(
CREATE TABLE IF NOT EXISTS card_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS seeded_modules (name TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS properties (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS objects (
  grp INTEGER NOT NULL, obj INTEGER NOT NULL, idx INTEGER NOT NULL DEFAULT 0,
  value TEXT NOT NULL, writable INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (grp, obj, idx));
CREATE INDEX IF NOT EXISTS objects_by_index ON objects (grp, idx, obj);
CREATE TABLE IF NOT EXISTS files (name TEXT PRIMARY KEY, data BLOB NOT NULL, modified INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS host_params (name TEXT PRIMARY KEY, value TEXT NOT NULL, recorded INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  name TEXT PRIMARY KEY, password_digest TEXT NOT NULL, privilege INTEGER NOT NULL DEFAULT 0,
  failures INTEGER NOT NULL DEFAULT 0, locked_until INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS faults (
  id INTEGER PRIMARY KEY, kind TEXT NOT NULL, target TEXT NOT NULL DEFAULT '',
  code INTEGER NOT NULL DEFAULT 0, reply TEXT NOT NULL DEFAULT '',
  remaining INTEGER NOT NULL DEFAULT -1, expires INTEGER NOT NULL DEFAULT 0);
)sql";

// An empty optional means there is no such row, which differs from a stored empty value.
std::optional<std::string> cardMeta(Database &db, std::string_view key) {
  return db.queryText("SELECT value FROM card_meta WHERE key = ?", key);
}

// The primary key turns a second write of a key into an update, so one row per key remains and the
// last value wins.
void setCardMeta(Database &db, std::string_view key, std::string_view value) {
  db.run(
      "INSERT INTO card_meta (key, value) VALUES (?, ?) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      key, value);
}

// The fallback stands in for a missing row only; a stored empty string is returned as it is. With
// the default fallback a caller can't tell the two apart.
std::string setting(Database &db, std::string_view key, std::string_view fallback) {
  auto value = db.queryText("SELECT value FROM settings WHERE key = ?", key);
  return value ? *value : std::string(fallback);
}

void setSetting(Database &db, std::string_view key, std::string_view value) {
  db.run(
      "INSERT INTO settings (key, value) VALUES (?, ?) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      key, value);
}

// No default is applied here, so the caller decides what an absent property means.
std::optional<std::string> property(Database &db, std::string_view name) {
  return db.queryText("SELECT value FROM properties WHERE name = ?", name);
}

void setProperty(Database &db, std::string_view name, std::string_view value) {
  db.run(
      "INSERT INTO properties (name, value) VALUES (?, ?) "
      "ON CONFLICT(name) DO UPDATE SET value = excluded.value",
      name, value);
}

}  // namespace zep::emu
