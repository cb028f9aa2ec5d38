// SPDX-License-Identifier: Apache-2.0
#include "exporter/collectors.h"

#include <array>
#include <cstdlib>
#include <string>

#include "exporter/card_replies.h"

namespace zep::exporter {
namespace {

// The identity objects the login brings along: the controller type (1.2)
// and its name (1.6).
constexpr int kIdGroup = 1, kTypeObject = 2, kNameObject = 6;
// The controller type whose log commands take no "-R".
constexpr unsigned long kPlainFormType = 4;

// With "-A -c 1" the result is "getkorvalog -R -A -c 1", or "getkorvalog -A -c 1" on a card that
// takes the plain form.
std::string logCommand(std::string_view word, const CardFacts &facts, std::string_view arguments) {
  std::string text(word);
  if (!facts.plainLogForm) text += " -R";
  if (!arguments.empty()) text += " " + std::string(arguments);
  return text;
}

// Fans, board sensors and power supplies all add to these families from separate expositions, so
// the type and help text are kept in one place to stay the same for each.
void declareSensors(Exposition &out) {
  out.family("zep_sensor_value", MetricType::gauge, "A sensor's reading, in the base unit named by unit.");
  out.family("zep_sensor_threshold", MetricType::gauge, "A sensor's threshold, in the sensor's unit.");
  out.family("zep_sensor_status", MetricType::gauge, "1 for the status the card gives the sensor now.");
}

// Thresholds are written only where the card gave them, so a missing one is absent and not 0. The
// status is a label with the constant value 1: a sensor that goes from "OK" to "Critical" moves to
// another series.
void addSensors(const std::vector<SensorReading> &readings, Exposition &out) {
  declareSensors(out);
  for (const SensorReading &r : readings) {
    out.sample("zep_sensor_value", {{"name", r.name}, {"type", r.type}, {"unit", r.unit}}, r.value);
    if (r.lowerCritical) {
      out.sample("zep_sensor_threshold", {{"name", r.name}, {"type", r.type}, {"level", "lower_critical"}},
                 *r.lowerCritical);
    }
    if (r.upperCritical) {
      out.sample("zep_sensor_threshold", {{"name", r.name}, {"type", r.type}, {"level", "upper_critical"}},
                 *r.upperCritical);
    }
    out.sample("zep_sensor_status", {{"name", r.name}, {"type", r.type}, {"status", r.status}}, 1);
  }
}

bool collectSystem(CardLink &card, const CardFacts &, Exposition &out) {
  const auto reply = card.command("getsysinfo");
  if (!reply) return false;
  const auto fields = readFields(*reply);
  auto field = [&](const char *name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  // readFields returns an empty map for text it cannot use, so the firmware version serves as
  // proof of a real reply. The other fields may be missing and then become empty labels.
  if (field("Firmware Version").empty()) return false;
  out.family("zep_card_info", MetricType::gauge, "The card's firmware and platform; always 1.");
  out.sample("zep_card_info",
             {{"firmware", field("Firmware Version")},
              {"platform", field("Platform")},
              {"model", field("System Model")},
              {"bios", field("System BIOS Version")}},
             1);
  out.family("zep_power_on", MetricType::gauge, "1 when the server is powered on.");
  // Only the exact text "ON" gives 1; a missing field or any other wording gives 0.
  out.sample("zep_power_on", {}, field("Power Status") == "ON" ? 1 : 0);
  return true;
}

// Fails only when the command does. A reply without a readable fan row counts as a success with no
// samples.
bool collectFans(CardLink &card, const CardFacts &, Exposition &out) {
  const auto reply = card.command("getfanspeed");
  if (!reply) return false;
  addSensors(readFans(*reply), out);
  return true;
}

bool collectPowerSupplies(CardLink &card, const CardFacts &, Exposition &out) {
  const auto reply = card.command("getpwrinfo");
  if (!reply) return false;
  const auto supplies = readPowerSupplies(*reply);
  // The watts go to a family of their own and not to zep_sensor_value, since they are a rating and
  // not a reading. The status joins the other sensors' under type "power_supply".
  out.family("zep_power_supply_capacity_watts", MetricType::gauge, "A power supply's rated capacity.");
  declareSensors(out);
  for (const SensorReading &s : supplies) {
    out.sample("zep_power_supply_capacity_watts", {{"name", s.name}}, s.value);
    out.sample("zep_sensor_status", {{"name", s.name}, {"type", s.type}, {"status", s.status}}, 1);
  }
  return true;
}

bool collectBoardSensors(CardLink &card, const CardFacts &facts, Exposition &out) {
  // Only some cards have them: elsewhere this collector costs nothing.
  if (!facts.boardSensors) return true;
  const auto reply = card.command("getk3sensors -A -E");
  if (!reply) return false;
  addSensors(readBoardSensors(*reply), out);
  return true;
}

bool collectSel(CardLink &card, const CardFacts &, Exposition &out) {
  // The SEL's "-R" asks for raw bytes, not a form: never given here.
  const auto total = card.command("getsel -i");
  const auto count = total ? readTotal(*total) : std::nullopt;
  if (!count) return false;
  out.family("zep_sel_entries", MetricType::gauge, "Records the system event log holds.");
  out.sample("zep_sel_entries", {}, static_cast<double>(*count));
  // An empty log is a success with no newest record to describe. Stopping here also keeps the
  // unsigned *count - 1 below from wrapping round.
  if (*count == 0) return true;
  // With 12 records held this asks for one record from position 11.
  const auto newest = card.command("getsel -A -s " + std::to_string(*count - 1) + " -c 1");
  const auto entry = newest ? readFirstRecord(*newest, true) : std::nullopt;
  // The entry count is already in out by now; returning false makes runCollectors discard it with
  // the rest.
  if (!entry) return false;
  out.family("zep_sel_newest_entry_timestamp_seconds", MetricType::gauge,
             "Time of the newest system event log record.");
  out.sample("zep_sel_newest_entry_timestamp_seconds", {}, entry->timestamp);
  out.family("zep_sel_newest_entry_critical", MetricType::gauge,
             "1 when the newest system event log record is critical.");
  out.sample("zep_sel_newest_entry_critical", {}, entry->severity == "Critical" ? 1 : 0);
  return true;
}

// Takes up to three commands: the count, the oldest record, then the newest by its computed
// number. The entry count stands alone when the log is empty, and a failure at any later step
// gives up the whole result.
bool collectZepLog(CardLink &card, const CardFacts &facts, Exposition &out) {
  const auto total = card.command(logCommand("getkorvalog", facts, "-i"));
  const auto count = total ? readTotal(*total) : std::nullopt;
  if (!count) return false;
  out.family("zep_log_entries", MetricType::gauge, "Records the ZEP log holds.");
  out.sample("zep_log_entries", {}, static_cast<double>(*count));
  if (*count == 0) return true;
  // Records are numbered without gaps from the oldest held: the oldest's
  // number and the count give the newest's.
  const auto oldest = card.command(logCommand("getkorvalog", facts, "-A -c 1"));
  const auto first = oldest ? readFirstRecord(*oldest, false) : std::nullopt;
  if (!first) return false;
  char cursor[24];
  // If the oldest is 0x1a5 (421) and 100 are held, the newest is 421 + 99 = 520, sent as "0x208".
  // The longest cursor, "0x" with 16 digits and the terminator, takes 19 bytes.
  std::snprintf(cursor, sizeof cursor, "0x%llx", static_cast<unsigned long long>(first->number + *count - 1));
  const auto newest = card.command(logCommand("getkorvalog", facts, std::string("-A -s ") + cursor + " -c 1"));
  const auto last = newest ? readFirstRecord(*newest, false) : std::nullopt;
  if (!last) return false;
  out.family("zep_log_newest_entry_timestamp_seconds", MetricType::gauge, "Time of the newest ZEP log record.");
  out.sample("zep_log_newest_entry_timestamp_seconds", {}, last->timestamp);
  return true;
}

bool collectSessions(CardLink &card, const CardFacts &, Exposition &out) {
  const auto reply = card.command("getssninfo");
  const auto active = reply ? readActiveSessions(*reply) : std::nullopt;
  if (!active) return false;
  out.family("zep_sessions_active", MetricType::gauge, "Sessions open on the card.");
  out.sample("zep_sessions_active", {}, static_cast<double>(*active));
  return true;
}

bool collectCertificate(CardLink &card, const CardFacts &, Exposition &out) {
  const auto reply = card.command("sslcertview");
  if (!reply) return false;
  const auto notAfter = readCertificateField(*reply, "Valid To");
  const auto notBefore = readCertificateField(*reply, "Valid From");
  // Both dates are read before anything is added; one without the other is a failure.
  if (!notAfter || !notBefore) return false;
  out.family("zep_certificate_not_after_timestamp_seconds", MetricType::gauge,
             "End of the card's server certificate's validity.");
  out.sample("zep_certificate_not_after_timestamp_seconds", {}, *notAfter);
  out.family("zep_certificate_not_before_timestamp_seconds", MetricType::gauge,
             "Start of the card's server certificate's validity.");
  out.sample("zep_certificate_not_before_timestamp_seconds", {}, *notBefore);
  return true;
}

// The order here is the order of running, whatever order a module lists. The number in each row is
// the most commands its function can send, so it must change when the function gains or loses one.
constexpr std::array<Collector, 8> kCollectors = {{
    {"system", "firmware, platform and power state (getsysinfo)", 1, collectSystem},
    {"fans", "fan speeds and status (getfanspeed)", 1, collectFans},
    {"power", "power supplies: capacity and status (getpwrinfo)", 1, collectPowerSupplies},
    {"board", "the card's own temperature and voltages, where it has them (getk3sensors)", 1, collectBoardSensors},
    {"sel", "system event log: records held, time and severity of the newest", 2, collectSel},
    {"zeplog", "ZEP log: records held, time of the newest", 3, collectZepLog},
    {"sessions", "sessions open on the card (getssninfo)", 1, collectSessions},
    {"certificate", "the card's server certificate's validity (sslcertview)", 1, collectCertificate},
}};

// A value that cannot be read leaves its fact false: the log commands then carry "-R" and the
// board collector sends nothing.
CardFacts readFacts(CardLink &card) {
  CardFacts facts;
  if (const auto type = card.object(kIdGroup, kTypeObject)) {
    // The type is read as hexadecimal, with or without "0x".
    facts.plainLogForm = std::strtoul(type->c_str(), nullptr, 16) == kPlainFormType;
  }
  if (const auto name = card.object(kIdGroup, kNameObject)) facts.boardSensors = *name == "Korva 3";
  return facts;
}

}  // namespace

// The span points at a table with static storage, so it and findCollector's pointers stay valid
// for the whole run.
std::span<const Collector> collectorTable() { return kCollectors; }

const Collector *findCollector(std::string_view name) {
  for (const Collector &c : kCollectors) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Reads the facts once, then walks the table and not the names, so a name given twice runs once
// and an unknown one is ignored.
void runCollectors(CardLink &card, std::span<const std::string_view> names, Exposition &out) {
  const CardFacts facts = readFacts(card);
  out.family("zep_collector_success", MetricType::gauge, "1 when the collector read what it asked for.");
  for (const Collector &c : kCollectors) {
    bool wanted = names.empty();
    for (std::string_view n : names) wanted = wanted || n == c.name;
    // Once the transport has failed, the remaining collectors are skipped without a success
    // sample. The one that was running when it failed still gets its 0.
    if (!wanted || !card.alive()) continue;
    // Each collector writes to its own exposition, which is merged only on success.
    Exposition part;
    const bool ok = c.collect(card, facts, part);
    // A collector that failed half way adds nothing, so no series flaps.
    if (ok) out.merge(part);
    out.sample("zep_collector_success", {{"collector", std::string(c.name)}}, ok ? 1 : 0);
  }
}

}  // namespace zep::exporter
