// SPDX-License-Identifier: Apache-2.0
// The emulated controller: one card whose whole state lives in one SQLite
// database (card.db) in its state directory. The controller library opens it
// in-process for the local transport; zepd opens it to create cards, set up
// faults and serve it to remote clients.
//
// Every operation runs in one transaction of its own, so several processes
// may use one card at once and a crash never leaves half a change. Each
// returns a controller library status (ZEP_ST_*, 0 = success); firmware
// return codes travel separately. No operation throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/fault_table.h"
#include "emulator/platform.h"
#include "zep/libzep.h"

namespace zep::emu {

class Database;

// Host parameters the tool hands to the card: the clock, the host name, the
// OS name and the OS type (LibzepInterface's SetTimeOnKorva to SetOsTypeOnKorva).
enum class HostParameter { kTime, kHostname, kOsName, kOsType };

class Card {
 public:
  static constexpr std::string_view kDatabaseName = "card.db";

  // Opens the card kept in `directory`. When there is none yet, the directory
  // is created (mode 0700) and a new card of `platformIfNew` (Korva 3 when
  // null) is set up with its defaults. The directory and the database files
  // are made private (0700, 0600) or refused first (state_files.h).
  // On a failure `reason`, when given, says why in a user's words.
  [[nodiscard]] static int open(const std::string &directory, std::unique_ptr<Card> &card,
                                const PlatformProfile *platformIfNew = nullptr, std::string *reason = nullptr);
  // Whether `directory` holds a card.
  [[nodiscard]] static bool exists(const std::string &directory);
  // Removes the card kept in `directory` (its database files only).
  [[nodiscard]] static int remove(const std::string &directory);

  ~Card();
  Card(const Card &) = delete;
  Card &operator=(const Card &) = delete;

  // A client opens the transport: only transport faults can refuse it.
  [[nodiscard]] int attach();

  // One firmware command line; the reply is at most 4095 bytes of text.
  [[nodiscard]] int command(std::string_view line, std::string &reply, int &fwCode);
  // Numbered objects; object 0 gives the whole group, values split by "\r".
  [[nodiscard]] int objectGet(int group, int object, int index, std::string &value, int &fwStatus);
  int objectSet(int group, int object, int index, std::string_view value, int &fwStatus);
  // Objects read together in one snapshot, each answered as objectGet would
  // answer it then; false (and nothing read) when a fault rule exists or a
  // timer is pending, since a read could then answer otherwise or change
  // the card.
  struct SteadyRead {
    int group = 0, object = 0, index = 0;
    int fwStatus = 0;
    std::string value;
  };
  [[nodiscard]] bool readSteady(std::vector<SteadyRead> &objects);
  // Files kept on the card (certificates, CSRs, firmware images ...), under
  // the store's rules (file_store.h): a name, size or store total beyond its
  // limits is refused, private keys are cut out.
  [[nodiscard]] int readFile(std::string_view name, std::string &data);
  int writeFile(std::string_view name, std::string_view data);
  // Whether a file of `size` bytes would be taken as `name` now, asked before
  // it is sent.
  [[nodiscard]] int checkFilePut(std::string_view name, std::uint64_t size);
  // Time is "<utc> <offset>"; the OS type a decimal number.
  [[nodiscard]] int setHostParameter(HostParameter which, std::string_view value);

  // The transport kind the card offers remote clients: 3, or 4 on Korva 4.
  [[nodiscard]] int transportKind() const { return platform_->remoteTransportKind; }
  const PlatformProfile &platform() const { return *platform_; }
  const std::string &directory() const { return directory_; }

  // The fault table, for zepd and tests.
  [[nodiscard]] int addFault(FaultRule &rule);
  int listFaults(std::vector<FaultRule> &rules);
  [[nodiscard]] int clearFaults();

  // A firmware property ("FIRMWARE_REVISION", ...), read past the fault table.
  [[nodiscard]] int property(std::string_view name, std::string &value);

  // The card's time (card_time.h), read once by each operation and handed to
  // all it does; zepd reads it to stamp and describe its fault rules.
  std::int64_t now();
  // The offset of the card's time from the host's clock, and the card's time
  // set anew (seconds since the epoch, up to kLatestCardTime): the offset is
  // kept in the card's state, so it holds for every process using the card
  // from its next operation on. A time the offset cannot reach is refused.
  int clockOffset(std::int64_t &offset);
  int setCardTime(std::int64_t when);
  // The card's time back on the host's clock.
  int resetClock();
  // The living card's sensors (card_sensors.h), judged up to the card's time
  // first as every operation judges them. A change takes effect from now.
  struct SensorView {
    std::string name, reading, unit, status;
  };
  struct SensorSummary {
    int load = 0;
    std::vector<std::string> failedFans;  // their keys
    std::vector<SensorView> sensors;
  };
  int sensorSummary(SensorSummary &summary);
  int setSensorLoad(int load);                          // 0-100
  int setFanFailed(std::string_view key, bool failed);  // ZEP_ST_NOT_FOUND: no such fan
  int clearSensorChanges();
  // The host clock the card's time runs on, seconds since the epoch: the one
  // seam through which tests move the card's time.
  void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

 private:
  Card(std::string directory, std::unique_ptr<Database> db, const PlatformProfile &platform);
  // How an operation's body uses the card's state.
  enum class Access { kRead, kWrite };
  // Runs `body` in a transaction after the timers and the transport rules for
  // `operation`. A kRead body runs without the write lock when no fault rule
  // exists and no timer is pending; otherwise, or when it turns out to write,
  // it runs in a write transaction as every kWrite body does.
  int guarded(std::string_view operation, Access access, const std::function<int(std::int64_t)> &body);
  static Access commandAccess(std::string_view line);
  int guardedWrite(std::string_view operation, const std::function<int(std::int64_t)> &body);
  // The read-only run: nothing when the write path must be taken instead.
  std::optional<int> guardedRead(const std::function<int(std::int64_t)> &body);
  int tended(const std::function<int(std::int64_t)> &body);

  std::string directory_;
  std::unique_ptr<Database> db_;
  const PlatformProfile *platform_;
  std::function<std::int64_t()> clock_;
};

}  // namespace zep::emu
