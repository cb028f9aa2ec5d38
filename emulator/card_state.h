// SPDX-License-Identifier: Apache-2.0
// The card's own tables, beside those of the firmware modules: identity,
// settings and firmware properties, files, host parameters and logins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "emulator/sql.h"

namespace zep::emu {

// CREATE TABLE IF NOT EXISTS statements of the core tables.
extern const std::string_view kCoreSchema;

// Identity of the card (platform name, creation time, ...).
std::optional<std::string> cardMeta(Database &db, std::string_view key);
void setCardMeta(Database &db, std::string_view key, std::string_view value);

// Plain settings, keyed "<module>.<name>".
std::string setting(Database &db, std::string_view key, std::string_view fallback = "");
void setSetting(Database &db, std::string_view key, std::string_view value);

// Firmware properties, as "k3debug propget NAME" shows them.
std::optional<std::string> property(Database &db, std::string_view name);
void setProperty(Database &db, std::string_view name, std::string_view value);

}  // namespace zep::emu
