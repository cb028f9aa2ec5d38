// SPDX-License-Identifier: Apache-2.0
#include "emulator/config_defaults.h"

namespace zep::emu::config {

namespace {

constexpr unsigned kAll = kAllPlatforms;
// Leaves out the Korva 4 bit. A kAll row further down can then serve Korva 4 alone:
// cfgDialupDialInEnable is "1" elsewhere and "0" there. cfgDialupModemInitString has no such
// second row, so on Korva 4 the search finds nothing and the value is empty.
constexpr unsigned kNotK4 = kAllPlatforms & ~kKorva4;

// Settings that differ from empty; the first row that matches the object and
// the platform wins. Entry 0 rows apply to plain groups, entry 1 to the first
// entry of an indexed group only.
struct DefaultRow {
  std::string_view object;
  // Besides 0 and 1 this may be -1, which entryMatches takes for indexes above 0 but not for 0
  // itself. A row with 0 does not reach an indexed entry: for index 3 the test is 0 == 3, and the
  // row is passed over.
  int entry;
  // A mask, tested with & against the platform's bit, so one row can serve several platforms.
  unsigned platforms;
  // Returned as written: defaultValue does not call valueProblem, and freeEntry stores the result
  // directly. A new value has to be checked by hand against the object's type and rule.
  std::string_view value;
};

constexpr DefaultRow kDefaults[] = {
    {"idZepProductInfo", 0, kAll, "ZEP Remote Access Controller"},
    {"idZepDescriptionInfo", 0, kKorva4, "Embedded remote access controller, fourth generation"},
    {"idZepDescriptionInfo", 0, kAll, "Remote access controller"},
    // idZepVersionInfo is the firmware's version (fw_sysinfo.cpp).
    {"idPcmciaInfo", 0, kKorva4, "none"},
    {"idPcmciaInfo", 0, kAll, "modem, 56k"},
    {"cfgMonitorExtPwrScrRule", 0, kAll, "1"},
    {"cfgMonitorBatteryRule", 0, kAll, "1"},
    // Korva 4 cards come up on DHCP; the others with a static address.
    {"cfgNicEnable", 0, kAll, "1"},
    {"cfgNicIpAddress", 0, kKorva4, "192.168.0.120"},
    {"cfgNicIpAddress", 0, kAll, "192.168.20.120"},
    {"cfgNicNetmask", 0, kAll, "255.255.255.0"},
    {"cfgNicGateway", 0, kKorva4, "192.168.0.1"},
    {"cfgNicGateway", 0, kAll, "192.168.20.1"},
    {"cfgNicUseDhcp", 0, kKorva4, "1"},
    {"cfgNicUseDhcp", 0, kAll, "0"},
    // cfgCurrentLanNetworking is derived from these (fw_network.h).
    // Only the cards with a modem dial in.
    {"cfgDialupDialInEnable", 0, kNotK4, "1"},
    {"cfgDialupDialInEnable", 0, kAll, "0"},
    {"cfgDialupDialOutEnable", 0, kAll, "0"},
    {"cfgDialupDialInDhcpEnable", 0, kAll, "0"},
    {"cfgDialupDialInBaseIpAddr", 0, kAll, "192.168.234.235"},
    {"cfgDialupDialInDfltIpAddr", 0, kAll, "192.168.234.235"},
    {"cfgDialupDiIdleTimeout", 0, kAll, "300"},
    {"cfgDialupDiMaxConnectTime", 0, kAll, "0"},
    {"cfgDialupDialType", 0, kAll, "1"},
    {"cfgDialupModemInitString", 0, kNotK4, "AT&F&C1&D2"},
    {"cfgDialupModemBaudRate", 0, kAll, "57600"},
    {"cfgDialupModemPort", 0, kAll, "0"},
    {"cfgDialupDialInAuthType", 0, kAll, "1"},
    {"cfgDialupDialOutModemConnectTimeout", 0, kAll, "60"},
    {"cfgRhostsSmtpEmailEnable", 0, kAll, "1"},
    {"cfgRhostsFloppyTftpEnable", 0, kAll, "0"},
    {"cfgRhostsFwUpdateTftpEnable", 0, kAll, "1"},
    {"cfgRhostsSmtpServerIpAddr", 0, kAll, "127.0.0.1"},
    {"cfgRhostsFloppyTftpIpAddr", 0, kAll, "0.0.0.0"},
    {"cfgRhostsFwUpdateIpAddr", 0, kAll, "0.0.0.0"},
    {"cfgRhostsFwUpdatePath", 0, kKorva4, "firmimg.k4"},
    {"cfgRhostsFwUpdatePath", 0, kAll, "firmimg.k3"},
    // Entry 1 of the users is root, with every privilege.
    {"cfgUserAdminUserName", 1, kAll, "root"},
    {"cfgUserAdminPrivilege", 1, kAll, "0x000001ff"},
    {"cfgUserAdminAlertFilterZepEventMask", 1, kAll, "0x300000"},
    {"cfgUserAdminAlertFilterSysEventMask", 1, kAll, "0x77777"},
    {"cfgUserAdminEmailEnable", 1, kAll, "0"},
    {"cfgUserAdminPrivilege", -1, kAll, "0x00000000"},
    {"cfgUserAdminAlertFilterZepEventMask", -1, kAll, "0"},
    {"cfgUserAdminAlertFilterSysEventMask", -1, kAll, "0"},
    {"cfgUserAdminPageNumericEnable", -1, kAll, "0"},
    {"cfgUserAdminPageNumericHangupDelay", -1, kAll, "8"},
    {"cfgUserAdminPageAlphaEnable", -1, kAll, "0"},
    {"cfgUserAdminPageAlphaProtocol", -1, kAll, "8N1"},
    {"cfgUserAdminPageAlphaBaudRate", -1, kAll, "1200"},
    {"cfgUserAdminPageAlphaModemConnectTimeout", -1, kAll, "60"},
    {"cfgUserAdminEmailEnable", -1, kAll, "0"},
    {"cfgUserAdminPageModemInitString", -1, kAll, "AT&F"},
    {"cfgUserAdminPageModemPort", -1, kAll, "0"},
    {"cfgUserAdminType", -1, kAll, "0"},
    {"cfgTrapsEnable", -1, kAll, "0"},
    {"cfgTrapsSnmpCommunity", -1, kAll, "public"},
    {"cfgTrapsFilterZepEventMask", -1, kAll, "0x300000"},
    {"cfgTrapsFilterSysEventMask", -1, kAll, "0x77777"},
    {"cfgAuthType", -1, kAll, "1"},
    {"cfgDialinUsrCallbackType", -1, kAll, "0"},
    {"cfgSsnMgtMaxConRedirSessions", 0, kKorva4, "4"},
    {"cfgSsnMgtMaxConRedirSessions", 0, kAll, "1"},
    {"cfgSsnMgtMaxSessions", 0, kAll, "16"},
    {"cfgSsnMgtMaxSessionsPerUser", 0, kAll, "4"},
    {"cfgSerialBaudRate", 0, kKorva4, "115200"},
    {"cfgSerialBaudRate", 0, kAll, "57600"},
    {"cfgSerialConsoleEnable", 0, kAll, "0"},
    {"cfgSerialConsoleQuitKey", 0, kAll, "^\\"},
    {"cfgSerialConsoleIdleTimeout", 0, kAll, "300"},
    {"cfgSerialConsoleShellType", 0, kAll, "1"},
    {"cfgSerialConsoleNoAuth", 0, kAll, "0"},
    {"cfgSerialTelnetEnable", 0, kAll, "0"},
    {"cfgSerialConsoleColor", 0, kAll, "0"},
    {"cfgSerialConsoleAnsi", 0, kAll, "0"},
    {"cfgSerialTelnetColor", 0, kAll, "0"},
    {"cfgSerialTelnetAnsi", 0, kAll, "0"},
    {"cfgSerialCom2RedirEnable", 0, kAll, "1"},
    {"cfgNetTuningNicMtu", 0, kAll, "1500"},
    {"cfgNetTuningIpTtl", 0, kAll, "64"},
    {"cfgNetTuningTcpSrttBase", 0, kAll, "0"},
    {"cfgNetTuningTcpSrttDflt", 0, kAll, "6"},
    {"cfgNetTuningTcpReXmtMin", 0, kAll, "2"},
    {"cfgNetTuningTcpReXmtMax", 0, kAll, "128"},
    {"cfgNetTuningIpSubnetsAreLocal", 0, kAll, "0"},
    {"cfgNetTuningIpReassTtl", 0, kAll, "60"},
    {"cfgNetTuningTcpMsl", 0, kAll, "60"},
    {"cfgOobSnmpTrapsEnable", 0, kAll, "1"},
    {"cfgOobSnmpAgentEnable", 0, kKorva4, "1"},
    {"cfgOobSnmpAgentEnable", 0, kAll, "0"},
    {"cfgZepTuneMnNwIpAddrBase", 0, kAll, "192.168.234.233"},
    {"cfgZepTuneHostVncPasswdType", 0, kAll, "0"},
    {"cfgZepTuneHostVncPort", 0, kAll, "5900"},
    {"cfgZepTuneGenericFtpPasswdType", 0, kAll, "0"},
    {"cfgZepTuneRemoteCrsPort", 0, kAll, "5901"},
    {"cfgZepTuneFwUpdateResetDelay", 0, kAll, "70"},
    {"cfgZepTuneDialOutIdleTime", 0, kAll, "30"},
    {"cfgZepTuneDialOutMaxConnectTime", 0, kAll, "300"},
    {"cfgZepTuneK3debugEnable", 0, kAll, "1"},
    {"cfgZepTuneRemoteZepctlEnable", 0, kAll, "1"},
    {"cfgZepTuneMnConsoleDisableAllowed", 0, kAll, "0"},
    {"cfgZepTuneHostCom2BaudRate", 0, kAll, "57600"},
    {"cfgZepTuneFtpSettings", 0, kAll, "0"},
    {"ifcZepMnOsOsType", 0, kAll, "0"},
    {"cfgZepSecCsrKeySize", 0, kKorva4, "2048"},
    {"cfgZepSecCsrKeySize", 0, kAll, "1024"},
    {"cfgZepSecCsrCountryCode", 0, kAll, "US"},
    {"cfgZepSecSslEnable", 0, kKorva4, "1"},
    {"cfgZepSecSslEnable", 0, kAll, "0"},
    {"cfgZepSecVncInEncryptEnable", 0, kAll, "0"},
    {"cfgZepSecAuthLocalOsEnable", 0, kAll, "0"},
};

// entry -1 stands for every entry of an indexed group.
bool entryMatches(int rowEntry, int index) { return rowEntry == index || (rowEntry == -1 && index > 0); }

}  // namespace

// Answers by the object's kind first and turns to the table for properties, which are looked up by
// name, index and platform together. freeEntry passes index 16 whichever entry it clears; that
// matches the -1 rows and not the entry 1 rows, so a freed first user comes back with privilege
// 0x00000000 and not with root's.
std::string defaultValue(const Group &group, const Object &object, int index, const PlatformProfile &platform) {
  (void)group;
  switch (object.kind) {
    case kConstant: return std::string(object.key);
    // The entry's own number in decimal, so an index object needs no row.
    case kIndex: return std::to_string(index);
    case kCommand: return {};
    // Properties leave the switch here, and so would a number outside the enum, since kind is a
    // plain int.
    default: break;
  }
  // No row has an empty name, so unnamed objects could not match; this return spares them the walk
  // through the table.
  if (object.name.empty()) return {};
  for (const DefaultRow &row : kDefaults)
    if (row.object == object.name && entryMatches(row.entry, index) && (row.platforms & platform.bit))
      return std::string(row.value);
  // Empty is an ordinary answer, not a failure: no row covers this object, entry and platform.
  return {};
}

}  // namespace zep::emu::config
