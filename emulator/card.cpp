// SPDX-License-Identifier: Apache-2.0
#include "emulator/card.h"
#include "emulator/config_write.h"

#include <sys/statvfs.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "emulator/card_sensors.h"
#include "emulator/card_state.h"
#include "emulator/card_time.h"
#include "emulator/card_timers.h"
#include "emulator/fault_table.h"
#include "emulator/file_store.h"
#include "emulator/fw_host.h"
#include "emulator/fw_registry.h"
#include "emulator/interpreter.h"
#include "emulator/key_material.h"
#include "emulator/object_store.h"
#include "emulator/sql.h"
#include "emulator/ssl_store.h"
#include "emulator/state_files.h"

namespace zep::emu {

namespace {

namespace fs = std::filesystem;

// Keeps an emulated card in an SQLite database inside its own directory and runs operations on it.
// open() creates or updates the database and builds the Card. Card operations such as command(),
// objectGet() and writeFile() then go through guarded(), which tries a read snapshot for those
// that only read and otherwise takes a write transaction that runs due timers and transport faults
// before the body. Sensor work goes through tended(), which runs timers but no faults. Both turn
// exceptions into ZEP_ST_IO, and both give the body one card time for the whole operation.
std::string databasePath(const std::string &directory) {
  return (fs::path(directory) / std::string(Card::kDatabaseName)).string();
}

struct PropertySeed {
  std::string_view name;
  std::string_view PlatformProfile::*field;  // null: `value`
  std::string_view value;
};

constexpr PropertySeed kPropertySeeds[] = {
    {"FIRMWARE_REVISION", &PlatformProfile::firmwareRevision, ""},
    {"FIRMWARE_BUILD", &PlatformProfile::firmwareBuild, ""},
    {"GENPLATTYPE", &PlatformProfile::platformNumber, ""},
    {"CARD_NAME", &PlatformProfile::zepName, ""},
    {"POST_ERRCODE", nullptr, "0x0"},
    {"D_EXT_POST_ERRCODE", nullptr, "0x0"},
};

void seedCore(Database &db, const PlatformProfile &platform, std::int64_t now) {
  setCardMeta(db, "platform", platform.name);
  setCardMeta(db, "created", std::to_string(now));
  // FIRMWARE_BUILD takes platform.firmwareBuild through its member pointer, while POST_ERRCODE has
  // no pointer and stores "0x0".
  for (const PropertySeed &seed : kPropertySeeds)
    setProperty(db, seed.name, seed.field != nullptr ? platform.*seed.field : seed.value);
  seedObjects(db, platform, objectSeeds());
}

// A number for the schema and the module list this build has, kept in the
// database's user_version once prepare() has brought the card up to them: a
// card that has it needs none of that work when it opens.
std::int64_t schemaStamp() {
  // Names and schemas are joined in module order, so a module that is added, moved or edited
  // changes the stamp, barring a hash collision, and sends existing cards through prepare() once
  // more. std::hash may give another number in another build, which also leads to a new pass.
  static const std::int64_t stamp = [] {
    std::string all(kCoreSchema);
    for (const FwModule *module : fwModules()) {
      all += module->name;
      all += module->schema;
    }
    // A positive 31-bit number, never 0 (a new database's user_version).
    return static_cast<std::int64_t>(std::hash<std::string>{}(all) % 0x7ffffffe) + 1;
  }();
  return stamp;
}

// Null means either a different stamp or a platform name that is missing or unknown. prepare()
// does not tell these apart: it goes on to its full pass, which refuses an unknown name itself.
const PlatformProfile *preparedPlatform(Database &db) {
  if (db.queryInt("PRAGMA user_version") != schemaStamp()) return nullptr;
  auto name = cardMeta(db, "platform");
  return name ? findPlatform(*name) : nullptr;
}

// Creates what is missing: tables of every module, and the seed data of a
// new card or of a module the card did not have yet.
const PlatformProfile *prepare(Database &db, const PlatformProfile *platformIfNew, std::int64_t hostNow) {
  // Tested before the transaction begins, so a card that is up to date opens without one.
  if (const PlatformProfile *platform = preparedPlatform(db)) return platform;
  Transaction transaction(db);
  db.exec(kCoreSchema);
  // Has to follow kCoreSchema: cardTime() works on the database, and a new one has no tables
  // before that line.
  const std::int64_t now = cardTime(db, hostNow);
  for (const FwModule *module : fwModules())
    if (!module->schema.empty()) db.exec(module->schema);
  const PlatformProfile *platform = nullptr;
  // A stored platform wins over platformIfNew, which counts only for a card that has none yet.
  if (auto name = cardMeta(db, "platform")) {
    platform = findPlatform(*name);
    // Returning without a commit drops the schema changes made above, so a card of an unknown
    // platform stays as it was.
    if (platform == nullptr) return nullptr;
  } else {
    platform = platformIfNew != nullptr ? platformIfNew : &defaultPlatform();
    seedCore(db, *platform, now);
  }
  FwContext context{db, *platform, now};
  for (const FwModule *module : fwModules()) {
    // The module's name is recorded even if it has no seed function. A card that comes here again
    // after a stamp change therefore gets seed data only from modules new to it.
    if (db.queryInt("SELECT 1 FROM seeded_modules WHERE name = ?", module->name)) continue;
    if (module->seed != nullptr) module->seed(context);
    db.run("INSERT INTO seeded_modules (name) VALUES (?)", module->name);
  }
  db.exec("PRAGMA user_version = " + std::to_string(schemaStamp()));
  transaction.commit();
  return platform;
}

// The text that object fault rules are matched against: group 17, object 2 gives "17.2".
std::string objectSubject(int group, int object) { return std::to_string(group) + "." + std::to_string(object); }

struct HostParameterRow {
  HostParameter which;
  std::string_view name;
  int object;  // its object in group 17 (ifcZepManagedNodeOs), 0 = none
};

constexpr HostParameterRow kHostParameters[] = {
    {HostParameter::kTime, "time", 0},
    {HostParameter::kHostname, "hostname", 2},
    {HostParameter::kOsName, "osname", 3},
    {HostParameter::kOsType, "ostype", 4},
};

}  // namespace

// A command its row marks as only reading runs on the read path; any other
// line, known or not, in a write transaction.
Card::Access Card::commandAccess(std::string_view line) {
  // The line is kept in a named string because the view passed to the lookup points into it. For
  // "propget CARD_NAME" the lookup gets "propget"; without a space, find() gives npos and the
  // whole line is taken.
  const std::string words = normalizedLine(line);
  const FwCommand *command = findFwCommand(std::string_view(words).substr(0, words.find(' ')));
  return command != nullptr && command->effect == FwEffect::kReadsOnly ? Access::kRead : Access::kWrite;
}

// Only the address of the profile is kept, so it has to outlive the card. That includes a
// platformIfNew that the caller of open() supplied for a new card.
Card::Card(std::string directory, std::unique_ptr<Database> db, const PlatformProfile &platform)
    : directory_(std::move(directory)), db_(std::move(db)), platform_(&platform), clock_(hostClock) {}

Card::~Card() = default;

std::int64_t Card::now() { return cardTime(*db_, clock_()); }

int Card::clockOffset(std::int64_t &offset) {
  try {
    offset = zep::emu::clockOffset(*db_);
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

// zepd's own work on the card: what time has done is done first, but no
// fault rule stops it.
int Card::tended(const std::function<int(std::int64_t)> &body) {
  try {
    Transaction transaction(*db_);
    const std::int64_t now = this->now();
    (void)cardTimers(*db_, *platform_, "open", now);  // no fault rule stops zepd's own work
    // The commit does not depend on this status; only an exception undoes the work of the timers
    // and the body.
    const int status = body(now);
    transaction.commit();
    return status;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

int Card::sensorSummary(SensorSummary &summary) {
  return tended([&](std::int64_t now) {
    const sensors::Facts facts = sensorFacts(*db_);
    // The summary is filled in place, so after an exception it may be half filled. It is complete
    // only with ZEP_ST_OK.
    summary.load = facts.load;
    summary.failedFans.clear();
    summary.sensors.clear();
    for (const SensorReading &r : sensorReadings(*db_, now)) {
      // The shift binds tighter than the &, so the fan's index picks its bit: with failedFans at
      // binary 100, index 2 gives 1 and index 1 gives 0. A failed fan is still listed among the
      // sensors below.
      if (r.sensor->kind == sensors::Kind::kFan && (facts.failedFans >> sensors::indexOf(*r.sensor) & 1) != 0)
        summary.failedFans.emplace_back(r.sensor->key);
      summary.sensors.push_back({std::string(r.sensor->name), sensors::shown(*r.sensor, r.value),
                                 std::string(r.sensor->unit), std::string(sensors::statusText(r.level))});
    }
    return ZEP_ST_OK;
  });
}

int Card::setSensorLoad(int load) {
  if (load < 0 || load > 100) return ZEP_ST_BAD_ARGUMENT;
  return tended([&](std::int64_t now) {
    zep::emu::setSensorLoad(*db_, now, load);
    return ZEP_ST_OK;
  });
}

int Card::setFanFailed(std::string_view key, bool failed) {
  // Only fans are searched, so the key of another kind of sensor gives ZEP_ST_NOT_FOUND before a
  // transaction starts.
  const sensors::Sensor *fan = sensors::findFan(key);
  if (fan == nullptr) return ZEP_ST_NOT_FOUND;
  return tended([&](std::int64_t now) {
    zep::emu::setFanFailed(*db_, now, *fan, failed);
    return ZEP_ST_OK;
  });
}

int Card::clearSensorChanges() {
  return tended([&](std::int64_t now) {
    zep::emu::clearSensorChanges(*db_, now);
    return ZEP_ST_OK;
  });
}

int Card::resetClock() {
  try {
    Transaction transaction(*db_);
    // Moving the clock runs no timers here or in setCardTime(). Those that the new time makes due
    // wait for the next operation that goes through guarded() or tended().
    zep::emu::setClockOffset(*db_, 0);
    transaction.commit();
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

int Card::setCardTime(std::int64_t when) {
  try {
    if (when < 0 || when > kLatestCardTime) return ZEP_ST_BAD_ARGUMENT;
    Transaction transaction(*db_);
    // The difference to the host clock is stored, not the time itself, so the card's clock keeps
    // running: with the host at 1000 and when at 1600 the offset is 600. A refused offset leaves
    // without a commit.
    if (!zep::emu::setClockOffset(*db_, when - clock_())) return ZEP_ST_BAD_ARGUMENT;
    transaction.commit();
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

namespace {

// Why the card's database could not be opened, in a user's words.
std::string sqlReason(const std::string &directory, const SqlError &error) {
  if (error.code() == SQLITE_CORRUPT || error.code() == SQLITE_NOTADB) return "database is corrupt";
  // SQLite fails on a read-only mount as it first needs to write, in many ways.
  struct statvfs fs {};
  // If statvfs itself fails, the SQLite code alone decides in the checks below.
  if (::statvfs(directory.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return "read-only file system";
  if (error.code() == SQLITE_READONLY) return "database cannot be written";
  if (error.code() == SQLITE_FULL) return "no space left on the device";
  return error.what();
}

}  // namespace

int Card::open(const std::string &directory, std::unique_ptr<Card> &card, const PlatformProfile *platformIfNew,
               std::string *reason) {
  // Copied to *reason on success too, where it is empty and replaces an older text.
  std::string why;
  const int status = [&] {
    try {
      why = makePrivateDirectory(directory, CreateMissing::kYes);
      if (!why.empty()) return ZEP_ST_STATE;
      auto db = std::make_unique<Database>(databasePath(directory));
      const PlatformProfile *platform = prepare(*db, platformIfNew, hostClock());
      if (platform == nullptr) {
        why = "database holds no card of a known platform";
        return ZEP_ST_STATE;
      }
      // Done last, so a failed open leaves the caller's card untouched.
      card.reset(new Card(directory, std::move(db), *platform));
      return ZEP_ST_OK;
    } catch (const SqlError &error) {
      // Database errors give ZEP_ST_STATE with sqlReason()'s wording, while other exceptions give
      // ZEP_ST_IO.
      why = sqlReason(directory, error);
      return ZEP_ST_STATE;
    } catch (const std::exception &error) {
      why = error.what();
      return ZEP_ST_IO;
    } catch (...) {
      why = "unknown failure";
      return ZEP_ST_IO;
    }
  }();
  if (reason != nullptr) *reason = why;
  return status;
}

bool Card::exists(const std::string &directory) {
  std::error_code ec;
  // With an error_code the call does not throw: a path that can't be examined counts as no card.
  return fs::exists(databasePath(directory), ec);
}

int Card::remove(const std::string &directory) {
  std::error_code ec;
  const std::string path = databasePath(directory);
  // These are the side files SQLite keeps next to a database. One left behind could be taken for
  // part of a new card of the same name. A file that does not exist is no error for fs::remove,
  // but a real failure stops the loop with the later files still in place.
  for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::remove(path + suffix, ec);
    if (ec) return ZEP_ST_IO;
  }
  return ZEP_ST_OK;
}

int Card::guarded(std::string_view operation, Access access, const std::function<int(std::int64_t)> &body) {
  try {
    // An empty result means the read path could not serve the operation, which then goes on to the
    // write path. The body may have run in part by then, so it must set its outputs afresh and not
    // add to them.
    if (access == Access::kRead)
      if (auto status = guardedRead(body)) return *status;
    try {
      return guardedWrite(operation, body);
    } catch (const SqlError &error) {
      // A full disk: the write-ahead log may hold space that a checkpoint
      // gives back (the rings keep card.db itself from growing), so a clear
      // of a log can still go through. Tried once more; the failed try was
      // rolled back whole (only what a command did outside the card, a mail
      // or a transfer, is then done twice).
      if (error.code() != SQLITE_FULL || !db_->checkpointAndTruncate()) throw;
      // An exception from this second try goes to the outer handlers, so there is no third.
      return guardedWrite(operation, body);
    }
  } catch (const SqlError &) {
    return ZEP_ST_IO;
  } catch (const std::bad_alloc &) {
    return ZEP_ST_IO;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

std::optional<int> Card::guardedRead(const std::function<int(std::int64_t)> &body) {
  ReadTransaction read(*db_);
  // One snapshot for the check and the body: a rule or timer added after it
  // is one added after this operation.
  const std::int64_t now = this->now();
  // One fault rule is enough to leave the read path, even if it is meant for another operation,
  // because rules are taken and timers run in guardedWrite().
  if (anyFaults(*db_) || !timersIdle(*db_, now)) return std::nullopt;
  try {
    return body(now);
  } catch (const SqlError &error) {
    // The body tried to write although it was marked as reading. The empty result makes guarded()
    // run it again from the start in a write transaction.
    if (error.code() == SQLITE_READONLY) return std::nullopt;
    throw;
  }
}

int Card::guardedWrite(std::string_view operation, const std::function<int(std::int64_t)> &body) {
  Transaction transaction(*db_);
  const std::int64_t now = this->now();
  // A timer status other than ZEP_ST_OK ends the operation before its body, but what the timers
  // changed is still committed.
  if (const int status = cardTimers(*db_, *platform_, operation, now); status != ZEP_ST_OK) {
    transaction.commit();
    return status;
  }
  // Timers come before faults. The commit keeps what takeFault() changed about the rule, which a
  // rollback would undo.
  if (auto fault = takeFault(*db_, FaultKind::kTransport, operation, now)) {
    transaction.commit();
    return fault->code;
  }
  // Committed whatever the status, so a body that refuses has to do so before its first write.
  // Only an exception rolls back.
  const int status = body(now);
  transaction.commit();
  return status;
}

int Card::attach() {
  // The body is empty because the work lies in guarded() itself: due timers run and a transport
  // fault set for "open" can make the attach fail.
  return guarded("open", Access::kRead, [](std::int64_t) { return ZEP_ST_OK; });
}

int Card::command(std::string_view line, std::string &reply, int &fwCode) {
  return guarded("command", commandAccess(line), [&](std::int64_t now) {
    // The rule is matched against the normalized line, while interpret() gets the line as it came.
    // A fault here is an answer of the firmware, so the call itself still gives ZEP_ST_OK.
    if (auto fault = takeFault(*db_, FaultKind::kCommand, normalizedLine(line), now)) {
      reply = fault->reply;
      fwCode = fault->code;
      return ZEP_ST_OK;
    }
    FwContext context{*db_, *platform_, now};
    FwReply answer = interpret(context, line);
    reply = std::move(answer.text);
    fwCode = answer.code;
    return ZEP_ST_OK;
  });
}

int Card::objectGet(int group, int object, int index, std::string &value, int &fwStatus) {
  return guarded("object-get", Access::kRead, [&](std::int64_t now) {
    const std::string subject = objectSubject(group, object);
    // This kind fails the call itself and leaves value and fwStatus alone; the next kind lets the
    // call succeed and reports through fwStatus. If both are set for one object, this one wins and
    // the other is not taken.
    if (auto fault = takeFault(*db_, FaultKind::kObjectStatus, subject, now)) return fault->code;
    if (auto fault = takeFault(*db_, FaultKind::kObjectFwStatus, subject, now)) {
      value.clear();
      fwStatus = fault->code;
      return ZEP_ST_OK;
    }
    value.clear();
    fwStatus = readObject(*db_, group, object, index, value);
    return ZEP_ST_OK;
  });
}

bool Card::readSteady(std::vector<SteadyRead> &objects) {
  try {
    ReadTransaction read(*db_);
    // There is no write path to fall back on here, so a fault rule or a due timer gives false.
    // After false, some entries may already have been overwritten and none should be used.
    if (anyFaults(*db_) || !timersIdle(*db_, now())) return false;
    for (SteadyRead &object : objects) {
      object.value.clear();
      object.fwStatus = readObject(*db_, object.group, object.object, object.index, object.value);
    }
    return true;
  } catch (...) {
    return false;
  }
}

int Card::objectSet(int group, int object, int index, std::string_view value, int &fwStatus) {
  return guarded("object-set", Access::kWrite, [&](std::int64_t now) {
    const std::string subject = objectSubject(group, object);
    if (auto fault = takeFault(*db_, FaultKind::kObjectStatus, subject, now)) return fault->code;
    if (auto fault = takeFault(*db_, FaultKind::kObjectFwStatus, subject, now)) {
      fwStatus = fault->code;
      return ZEP_ST_OK;
    }
    fwStatus = writeObject(*db_, now, group, object, index, value);
    return ZEP_ST_OK;
  });
}

int Card::readFile(std::string_view name, std::string &data) {
  return guarded("file-get", Access::kRead, [&](std::int64_t) {
    auto found = files::read(*db_, name);
    if (!found) return ZEP_ST_NOT_FOUND;
    data = std::move(*found);
    return ZEP_ST_OK;
  });
}

int Card::checkFilePut(std::string_view name, std::uint64_t size) {
  try {
    // Only the check runs, without timers or faults. writeFile() repeats it in its own
    // transaction, since the card may have changed in between.
    ReadTransaction read(*db_);
    return files::checkPut(*db_, name, size);
  } catch (...) {
    return ZEP_ST_IO;
  }
}

int Card::writeFile(std::string_view name, std::string_view data) {
  return guarded("file-put", Access::kWrite, [&](std::int64_t now) {
    if (const int status = files::checkPut(*db_, name, data.size()); status != ZEP_ST_OK) return status;
    // The check above counts the data as sent, private keys included, while only split.rest is
    // stored. If a certificate file brings several keys, the first is kept.
    KeySplit split = splitPrivateKeys(data);
    if (split.derKey) return ZEP_ST_BAD_ARGUMENT;
    // The key of a certificate is kept aside for its installation; a key in
    // any other file is dropped.
    if (name == files::kCertFile) ssl::keepUploadedKey(*db_, split.keys.empty() ? std::string() : split.keys.front());
    files::write(*db_, name, split.rest, now);
    return ZEP_ST_OK;
  });
}

int Card::setHostParameter(HostParameter which, std::string_view value) {
  return guarded("host-param", Access::kWrite, [&](std::int64_t now) {
    // The names land in configuration objects, which never hold a control
    // character (a line end would split them wherever values are read as lines).
    if (config::firstControlCharacter(value) != std::string_view::npos) return ZEP_ST_BAD_ARGUMENT;
    for (const HostParameterRow &row : kHostParameters) {
      if (row.which != which) continue;
      // The time moves the card's clock; the names are the managed node's objects.
      if (which == HostParameter::kTime && !setCardClockFromHost(*db_, value, now)) return ZEP_ST_BAD_ARGUMENT;
      // recorded holds the card time from the start of the operation, even for "time", which has
      // just moved the clock.
      db_->run(
          "INSERT INTO host_params (name, value, recorded) VALUES (?, ?, ?) "
          "ON CONFLICT(name) DO UPDATE SET value = excluded.value, recorded = excluded.recorded",
          row.name, value, now);
      // A hostname is thus stored twice, in host_params and as object 17.2 with index 0. The time
      // has object 0 and skips this.
      if (row.object != 0)
        db_->run(
            "INSERT INTO objects (grp, obj, idx, value) VALUES (17, ?, 0, ?) "
            "ON CONFLICT(grp, obj, idx) DO UPDATE SET value = excluded.value",
            row.object, value);
      return ZEP_ST_OK;
    }
    return ZEP_ST_BAD_ARGUMENT;
  });
}

int Card::addFault(FaultRule &rule) {
  try {
    // The fault methods do not use guarded(), so rules can be added and listed whatever rules are
    // already set.
    Transaction transaction(*db_);
    zep::emu::addFault(*db_, rule);
    transaction.commit();
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

int Card::listFaults(std::vector<FaultRule> &rules) {
  try {
    Transaction transaction(*db_);
    rules = zep::emu::listFaults(*db_, now());
    transaction.commit();
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

int Card::property(std::string_view name, std::string &value) {
  try {
    // Read directly, so timers that are due have not been run and no fault applies.
    auto found = zep::emu::property(*db_, name);
    if (!found) return ZEP_ST_NOT_FOUND;
    value = std::move(*found);
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

int Card::clearFaults() {
  try {
    Transaction transaction(*db_);
    // A rule that makes every guarded operation fail can't block its own removal here.
    zep::emu::clearFaults(*db_);
    transaction.commit();
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

}  // namespace zep::emu
