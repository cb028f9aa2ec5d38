// SPDX-License-Identifier: Apache-2.0
// The card's diagnostic commands: memory map, network state, its own sensor
// readings (Korva 3) and the server's saved crash screen.
#include <array>
#include <cstdio>
#include <string>

#include "emulator/card_sensors.h"
#include "emulator/card_state.h"
#include "emulator/event_log.h"
#include "emulator/fw_module.h"
#include "emulator/fw_network.h"
#include "emulator/fw_options.h"
#include "emulator/fw_text.h"

namespace zep::emu {

namespace {

// Answers four diagnostic commands, each with its own handler that checks its arguments before
// building a text reply. memmap works from a fixed table scaled by platform, netstat mixes fixed
// listeners with the stored network settings and sessions, and getk3sensors asks the sensor model
// for readings at the context's time. clearasr is the one handler that changes state: it empties
// the setting that seed fills and logs who asked.
constexpr std::string_view kSensorsUsage = "getk3sensors [-A [-E]] [-s <sensor # 1-7>] [-h]";
constexpr std::string_view kClearAsrUsage = "clearasr -i <client id>";
// An empty value under this key means that no screen is saved.
constexpr std::string_view kAsrKey = "asr.screen";

// Formats into 256 bytes; snprintf cuts longer text short. The values go through C varargs, so a
// string_view has to be passed as an int length and a pointer for "%.*s", and a std::string as
// c_str().
std::string printed(const char *form, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, form, values...);
  return text;
}

// ---- memmap ---------------------------------------------------------------

struct MemoryRegion {
  std::string_view name;
  unsigned start;
  // In units of 1024 bytes, unlike start, which is a byte address.
  unsigned sizeKb;
  std::string_view use;
};

// The first three regions adjoin: 512 KB of boot ROM ends where flash starts at 0x00080000, and
// 15872 KB more reaches SRAM at 0x01000000. Resizing one means moving the next.
constexpr MemoryRegion kRegions[] = {
    {"boot ROM", 0x00000000, 512, "boot loader"},
    {"flash", 0x00080000, 15872, "firmware image, configuration"},
    {"SRAM", 0x01000000, 256, "event logs, trace log"},
    {"SDRAM", 0x10000000, 32768, "firmware, heap, buffers"},
    {"video capture", 0x20000000, 8192, "console redirection frame buffer"},
    {"PCI window", 0xF0000000, 1024, "host interface registers"},
};

FwReply memmap(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: unexpected argument\n", "memmap");
  // The Korva 4 board carries twice the SDRAM.
  const unsigned sdramScale = context.platform.bit == kKorva4 ? 2 : 1;
  std::string text = "ZEP memory map:\n";
  text += "Region           Start       End         Size       Use\n";
  for (const MemoryRegion &region : kRegions) {
    // The row is picked by its name, so renaming "SDRAM" in the table would stop the scaling.
    const unsigned kb = region.name == "SDRAM" ? region.sizeKb * sdramScale : region.sizeKb;
    // The end is the last byte of the region, hence the -1: boot ROM ends at 0x0007FFFF, and the
    // doubled SDRAM of 65536 KB at 0x13FFFFFF.
    const unsigned end = region.start + kb * 1024 - 1;
    text += printed("%-16.*s 0x%08X  0x%08X  %6u KB  %.*s\n", static_cast<int>(region.name.size()), region.name.data(),
                    region.start, end, kb, static_cast<int>(region.use.size()), region.use.data());
  }
  // The heap scales with the SDRAM. Free is total less used, so the figures add up despite the
  // rounding down: 12288 KB gives 4546 in use, 7742 free and a largest block of 6144.
  const unsigned heapKb = 12288 * sdramScale;
  text += printed("\nHeap: %u KB total, %u KB in use, %u KB free, largest free block %u KB\n", heapKb,
                  heapKb * 37 / 100, heapKb - heapKb * 37 / 100, heapKb / 2);
  return fwOk(text);
}

// ---- netstat --------------------------------------------------------------

struct Listener {
  std::string_view proto;
  unsigned port;
};

// These are printed even when the network interface is down.
constexpr Listener kListeners[] = {
    {"tcp", 22}, {"tcp", 23}, {"tcp", 80}, {"tcp", 443}, {"tcp", 5900}, {"udp", 161}, {"udp", 69},
};

// Both queue columns are fixed at 0; the padded widths match the header line in netstat.
std::string socketLine(std::string_view proto, const std::string &local, const std::string &foreign,
                       std::string_view state) {
  return printed("%-5.*s %6d %6d %-22s %-22s %.*s\n", static_cast<int>(proto.size()), proto.data(), 0, 0, local.c_str(),
                 foreign.c_str(), static_cast<int>(state.size()), state.data());
}

FwReply netstat(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: unexpected argument\n", "netstat");
  const NicConfig nic = loadNic(context.db);
  // An enabled interface without an address counts as down, which leaves out the sessions and the
  // eth0 line.
  const bool up = nic.enabled && !nic.address.empty();
  std::string text = "Active Internet connections (servers and established)\n";
  text += "Proto Recv-Q Send-Q Local Address          Foreign Address        State\n";
  for (const Listener &l : kListeners) {
    // UDP has no connection state, so that column stays empty.
    text += socketLine(l.proto, "0.0.0.0:" + std::to_string(l.port), "0.0.0.0:*", l.proto == "tcp" ? "LISTEN" : "");
  }
  if (up) {
    Statement s = context.db.prepare("SELECT type, address FROM sessions ORDER BY rowid");
    // The remote ports are made up by counting from here: the first session shows 50412, the
    // second 50413. They belong to a session's place in the list, not to the session.
    unsigned port = 50412;
    while (s.step()) {
      const std::string type = s.text(0);
      // A session type other than Telnet or SSH is shown on the HTTPS port.
      const unsigned local = type == "Telnet" ? 23 : type == "SSH" ? 22 : 443;
      text += socketLine("tcp", nic.address + ":" + std::to_string(local), s.text(1) + ":" + std::to_string(port++),
                         "ESTABLISHED");
    }
  }
  text += "\nKernel Interface table\n";
  text += "Iface    MTU    RX-OK RX-ERR    TX-OK TX-ERR Flg\n";
  if (up) text += "eth0    1500   184213      0   121877      0 BMRU\n";
  text += "lo     16436     2210      0     2210      0 LRU\n";
  return fwOk(text);
}

// ---- getk3sensors ---------------------------------------------------------

// The card's own sensors of the living card's model (sensor_model.cpp), in
// the order the firmware numbers them; Lower and Upper are their critical
// thresholds.
constexpr std::array<std::string_view, 7> kSensors = {
    "ZEP Board Temp", "ZEP 3.3V", "ZEP 5V", "ZEP 12V", "ZEP Battery", "Host 3.3V Standby", "Host 5V Standby",
};

// With api set the fields are joined by bare commas for a program to read; otherwise they are
// padded to the columns of the header in getK3Sensors. expanded has an effect in the api form
// alone.
std::string sensorLine(size_t number, const SensorReading &r, bool api, bool expanded) {
  const sensors::Sensor &s = *r.sensor;
  const std::string reading = sensors::shown(s, r.value);
  const std::string status(sensors::statusText(r.level));
  if (api) {
    std::string line =
        std::to_string(number) + "," + std::string(s.name) + "," + reading + "," + std::string(s.unit) + "," + status;
    if (expanded)
      line += "," + sensors::shown(s, s.thresholds.lowerCritical) + "," + sensors::shown(s, s.thresholds.upperCritical);
    return line + "\n";
  }
  const std::string shown = reading + " " + std::string(s.unit);
  return printed("%-7zu %-20.*s %-10s %s\n", number, static_cast<int>(s.name.size()), s.name.data(), shown.c_str(),
                 status.c_str());
}

FwReply getK3Sensors(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "AEs:h", error);
  if (!options) return usageError(error, kSensorsUsage);
  if (!options->positional.empty()) {
    return usageError("ERROR: unexpected argument \"" + options->positional.front() + "\"\n", kSensorsUsage);
  }
  const bool api = options->has('A');
  const bool expanded = options->has('E');
  if (expanded && !api) return usageError("ERROR: -E is only valid with -A\n", kSensorsUsage);
  // An inclusive range of sensor numbers: all seven by default, narrowed to one by -s.
  size_t first = 1, last = kSensors.size();
  if (options->has('s')) {
    const std::string number = options->value('s');
    // Exactly one digit is accepted, so "07" and "12" are refused. The '7' has to follow the
    // length of kSensors, since the number becomes an index into it.
    if (number.size() != 1 || number[0] < '1' || number[0] > '7') {
      return usageError("ERROR: invalid sensor number \"" + number + "\" (1-7)\n", kSensorsUsage);
    }
    first = last = static_cast<size_t>(number[0] - '0');
  }
  std::string text;
  if (options->has('h')) {
    text = api ? (expanded ? "Sensor,Name,Reading,Units,Status,Lower,Upper\n" : "Sensor,Name,Reading,Units,Status\n")
               : "Sensor  Name                 Reading    Status\n";
  }
  // Numbers start at 1 and the array at 0. The result of find is dereferenced unchecked, so the
  // names in kSensors must match the sensor model's exactly.
  for (size_t n = first; n <= last; ++n)
    text += sensorLine(n, sensorReading(context.db, *sensors::find(kSensors[n - 1]), context.now), api, expanded);
  return fwOk(text);
}

// ---- clearasr -------------------------------------------------------------

FwReply clearAsr(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "i:", error);
  if (!options) return usageError(error, kClearAsrUsage);
  if (!options->has('i') || options->value('i').empty()) {
    return usageError("ERROR: a client id is required\n", kClearAsrUsage);
  }
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kClearAsrUsage);
  Database &db = context.db;
  // Nothing saved still counts as success, but leaves no log entry; a second clearasr in a row
  // ends here.
  if (setting(db, kAsrKey).empty()) return fwOk("No saved ASR screen to clear.\n");
  setSetting(db, kAsrKey, "");
  // The client id serves the log entry alone; it is not looked up anywhere.
  recordZepLog(db, context.now, ZepLogCategory::Firmware, "last ASR screen cleared by " + options->value('i'));
  return fwOk("Last ASR screen cleared.\n");
}

// Leaves a saved screen in place, so that the first clearasr has something to clear.
void seed(FwContext &context) {
  setSetting(context.db, kAsrKey, "*** STOP: 0x0000007E (0xC0000005, 0x8054A3F2, 0xF78D2524, 0xF78D2220)\n");
}

constexpr FwCommand kCommands[] = {
    {"memmap", memmap, kNeedLogin, kAllPlatforms, false, "display the ZEP memory map", "memmap"},
    {"netstat", netstat, kNeedLogin, kAllPlatforms, false, "display the ZEP network connections", "netstat"},
    {"getk3sensors", getK3Sensors, kNeedLogin, kKorva3, false, "display the ZEP sensor readings", kSensorsUsage},
    {"clearasr", clearAsr, kNeedClearLogs, kAllPlatforms, false, "clear the last saved ASR screen", kClearAsrUsage},
};

}  // namespace

// extern gives this const external linkage; by default it would be private to the source file.
extern const FwModule fwDumpsModule{"dumps", "", seed, kCommands};

}  // namespace zep::emu
