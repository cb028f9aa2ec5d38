// SPDX-License-Identifier: Apache-2.0
// setgmt and getgmt: the card's clock.
#include "emulator/fw_host.h"

#include <ctime>
#include <string>

#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_values.h"

namespace zep::emu {

namespace {

// Keeps the card's clock as two settings: its distance in seconds from the host's clock, and a UTC
// offset in minutes. Because the distance is stored and not the time, the card's clock runs on
// with the host's and needs no updates. setgmt parses a time, stores it through setCardClock and
// reads it back with cardClock for its reply; getgmt only reads. setCardClockFromHost is a second
// way in, for a time and offset given as one text.
constexpr std::string_view kSkewKey = "host.clock_skew";
constexpr std::string_view kOffsetKey = "host.utc_offset_minutes";
constexpr std::string_view kSetUsage =
    "setgmt [-R] -u <utctime> [-o <offset>] | -d <yyyymmddhhmmss.mmmmmmsUUU> | -o <offset>";
constexpr std::string_view kGetUsage = "getgmt [-u] [-d]";
// The platform family that takes the command without "-R".
constexpr std::string_view kPlainFormType = "0x04";
// UTC offsets there are in the world, in minutes.
constexpr int kMinOffset = -12 * 60;
// Both ends are allowed: -720 and 840 pass offsetValue, 841 does not.
constexpr int kMaxOffset = 14 * 60;

// A whole number that may also be written with a '+'.
template <typename T>
std::optional<T> number(std::string_view text) {
  // One leading '+' is dropped before wholeNumber sees the text, so "+60" reads as 60.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return wholeNumber<T>(text);
}

// Malformed and out-of-range text both come back empty; the caller reports them alike.
std::optional<int> offsetValue(std::string_view text) {
  auto minutes = number<int>(text);
  if (!minutes || *minutes < kMinOffset || *minutes > kMaxOffset) return std::nullopt;
  return minutes;
}

// "yyyymmddhhmmss", optionally ".mmmmmm", optionally a sign and three digits
// of minutes east of UTC: the local time given and its offset.
struct LocalTime {
  std::int64_t utc;
  // Empty when the text carried no offset, which setGmt treats differently from an offset of 0.
  std::optional<int> offsetMinutes;
};

std::optional<LocalTime> parseDateTime(std::string_view text) {
  if (text.size() < 14) return std::nullopt;
  auto field = [&](size_t at, size_t length) { return number<int>(text.substr(at, length)); };
  auto year = field(0, 4), month = field(4, 2), day = field(6, 2);
  auto hour = field(8, 2), minute = field(10, 2), second = field(12, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  std::string_view rest = text.substr(14);
  if (!rest.empty() && rest.front() == '.') {
    // The fraction must be a point and six characters that read as a number; it is checked and
    // then dropped, as the clock counts whole seconds.
    if (rest.size() < 7 || !number<int>(rest.substr(1, 6))) return std::nullopt;
    rest.remove_prefix(7);
  }
  std::optional<int> offset;
  if (!rest.empty()) {
    // What is left must be exactly a sign and three characters, such as "+060" or "-300".
    if (rest.size() != 4 || (rest[0] != '+' && rest[0] != '-')) return std::nullopt;
    auto minutes = number<int>(rest.substr(1));
    if (!minutes) return std::nullopt;
    offset = rest[0] == '-' ? -*minutes : *minutes;
    if (*offset < kMinOffset || *offset > kMaxOffset) return std::nullopt;
  }
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: 2005 becomes 105 and February 1.
  tm.tm_year = *year - 1900;
  tm.tm_mon = *month - 1;
  tm.tm_mday = *day;
  tm.tm_hour = *hour;
  tm.tm_min = *minute;
  tm.tm_sec = *second;
  // timegm rewrites the struct it is given, so it works on a copy and tm keeps the fields as typed
  // for the comparison. February 30, 2005 comes back as March 2, its month differs, and the date
  // is refused.
  std::tm check = tm;
  const std::time_t local = timegm(&check);
  // timegm folds out-of-range fields into the next ones; a real date does not move.
  if (*year < 1970 || check.tm_mon != tm.tm_mon || check.tm_mday != tm.tm_mday || check.tm_hour != tm.tm_hour ||
      check.tm_min != tm.tm_min || check.tm_sec != tm.tm_sec) {
    return std::nullopt;
  }
  // Offsets count east of UTC, so they are subtracted: "20050101120000+060" is noon local time,
  // less 3600 seconds, hence 11:00 UTC.
  return LocalTime{static_cast<std::int64_t>(local) - std::int64_t{offset.value_or(0)} * 60, offset};
}

// gmtime_r applies no time zone, so a caller that wants local time adds the offset to the seconds
// beforehand.
std::string formatted(std::int64_t seconds, const char *form) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, form, &tm);
  return text;
}

std::string offsetText(int minutes) {
  char text[16];
  // The sign is printed apart from the digits, as -30 / 60 is 0 and would lose it: -30 gives
  // "-00:30", 330 gives "+05:30".
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                std::abs(minutes) % 60);
  return text;
}

FwReply setGmt(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "Ru:o:d:", error);
  if (!options) return usageError(error, kSetUsage);
  if (!options->positional.empty()) {
    return usageError("ERROR: unexpected argument \"" + options->positional.front() + "\"\n", kSetUsage);
  }
  const bool plain = context.platform.zepType == kPlainFormType;
  // -R is either forbidden or required, depending on the platform; no platform takes both forms.
  if (plain && options->has('R')) return usageError("ERROR: -R is not valid on this platform\n", kSetUsage);
  if (!plain && !options->has('R')) return usageError("ERROR: -R is required on this platform\n", kSetUsage);
  if (options->has('u') && options->has('d')) {
    return usageError("ERROR: -u and -d cannot be used together\n", kSetUsage);
  }
  std::optional<int> offset;
  if (options->has('o')) {
    offset = offsetValue(options->value('o'));
    if (!offset) {
      return usageError("ERROR: invalid UTC offset \"" + options->value('o') + "\"\n", kSetUsage);
    }
  }
  const std::int64_t hostNow = context.now;
  // Starting from the present clock lets -o alone change the offset while the UTC time stays put.
  CardClock clock = cardClock(context.db, hostNow);
  if (options->has('u')) {
    auto utc = number<std::int64_t>(options->value('u'));
    if (!utc || *utc < 0) {
      return usageError("ERROR: invalid UTC time \"" + options->value('u') + "\"\n", kSetUsage);
    }
    clock.utc = *utc;
  } else if (options->has('d')) {
    auto local = parseDateTime(options->value('d'));
    if (!local) {
      return usageError("ERROR: invalid date and time \"" + options->value('d') + "\"\n", kSetUsage);
    }
    clock.utc = local->utc;
    // An offset given with -o takes precedence over the one inside the -d text for what is stored.
    if (!offset) offset = local->offsetMinutes;
  } else if (!offset) {
    return usageError("ERROR: no time given\n", kSetUsage);
  }
  setCardClock(context.db, clock.utc, offset, hostNow);
  // Read back because offset may be empty here; the reply then shows the offset already stored.
  clock = cardClock(context.db, hostNow);
  return fwOk("ZEP time set to " + formatted(clock.utc + std::int64_t{clock.offsetMinutes} * 60, "%Y-%m-%d %H:%M:%S") +
              " (UTC" + offsetText(clock.offsetMinutes) + ")\n");
}

FwReply getGmt(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "ud", error);
  if (!options) return usageError(error, kGetUsage);
  if (!options->positional.empty()) {
    return usageError("ERROR: unexpected argument \"" + options->positional.front() + "\"\n", kGetUsage);
  }
  const CardClock clock = cardClock(context.db, context.now);
  const bool utc = options->has('u');
  const std::int64_t shown = utc ? clock.utc : clock.utc + std::int64_t{clock.offsetMinutes} * 60;
  // The digits alone, with no mark of whether they are UTC or local time.
  if (options->has('d')) return fwOk(formatted(shown, "%Y%m%d%H%M%S") + "\n");
  std::string text = formatted(shown, "%a %b %e %H:%M:%S %Y");
  text += utc ? " UTC" : " (UTC" + offsetText(clock.offsetMinutes) + ")";
  return fwOk(text + "\n");
}

constexpr FwCommand kCommands[] = {
    {"setgmt", setGmt, kNeedConfigure, kAllPlatforms, false, "set the ZEP time", kSetUsage},
    {"getgmt", getGmt, kNeedLogin, kAllPlatforms, false, "display the ZEP time", kGetUsage},
};

}  // namespace

// A setting that is absent or not a number counts as 0, so a card whose clock was not set shows
// the host's time in UTC.
CardClock cardClock(Database &db, std::int64_t hostNow) {
  CardClock clock;
  clock.utc = hostNow + number<std::int64_t>(setting(db, kSkewKey, "0")).value_or(0);
  clock.offsetMinutes = number<int>(setting(db, kOffsetKey, "0")).value_or(0);
  return clock;
}

void setCardClock(Database &db, std::int64_t utc, std::optional<int> offsetMinutes, std::int64_t hostNow) {
  // Set to 1600 when the host reads 1000, the card stores 600; once the host reads 1100, cardClock
  // gives 1700.
  setSetting(db, kSkewKey, std::to_string(utc - hostNow));
  // An empty offset leaves the stored one alone.
  if (offsetMinutes) setSetting(db, kOffsetKey, std::to_string(*offsetMinutes));
}

// Expects seconds and offset minutes parted by a blank, as in "1000 60". Both must parse before
// anything is stored, so a false return leaves the clock unchanged.
bool setCardClockFromHost(Database &db, std::string_view value, std::int64_t hostNow) {
  const size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return false;
  auto utc = number<std::int64_t>(value.substr(0, blank));
  auto offset = number<int>(value.substr(blank + 1));
  if (!utc || !offset) return false;
  setCardClock(db, *utc, *offset, hostNow);
  return true;
}

extern const FwModule fwHostModule{"host", "", nullptr, kCommands};

}  // namespace zep::emu
