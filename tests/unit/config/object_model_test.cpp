// SPDX-License-Identifier: Apache-2.0
// The built-in tables against an independent transcription of the
// controller's group and object lists, row by row.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zep/zepctlxt_config.h"

namespace {

// Group table: row, id, name, indexMax, tag, anchor object, object table.
const char *const kGroupRows = R"rows(
| 1 | 1 | `idZepInfo` | 0 | (empty) | 0 | `spcmpGroupIdTolmInfo` |
| 2 | 2 | `mngZepControl` | 0 | (empty) | 0 | `spcmpGroupMngTolmControl` |
| 3 | 3 | `cfgMonitor` | 0 | (empty) | 0 | `spcmpGroupCfgTolmMonitor` |
| 4 | 4 | `cfgLanNetworking` | 0 | (empty) | 0 | `spcmpGroupCfgLanNetworking` |
| 5 | 5 | `cfgCurrentLanNetworking` | 0 | (empty) | 0 | `spcmpGroupCfgCurrentLanNetworking` |
| 6 | 6 | `cfgDialupNetworking` | 0 | (empty) | 0 | `spcmpGroupCfgDialupNetworking` |
| 7 | 7 | `cfgRemoteHosts` | 0 | (empty) | 0 | `spcmpGroupCfgRemoteHosts` |
| 8 | 8 | `cfgUserAdmin` | 16 | "UA" | 3 | `spcmpGroupCfgUserAdmin` |
| 9 | 9 | `cfgTraps` | 16 | "TT" | 3 | `spcmpGroupCfgTraps` |
| 10 | 10 | `cfgDemandDial` | 16 | "DD" | 3 | `spcmpGroupCfgDemandDial` |
| 11 | 11 | `cfgDialinUsers` | 16 | "DU" | 3 | `spcmpGroupCfgDialinUsers` |
| 12 | 13 | `cfgSessionManagement` | 0 | (empty) | 0 | `spcmpGroupCfgSsnMgt` |
| 13 | 14 | `cfgSerial` | 0 | (empty) | 0 | `spcmpGroupCfgSerial` |
| 14 | 15 | `cfgNetTuning` | 0 | (empty) | 0 | `spcmpGroupCfgNetTuning` |
| 15 | 12 | `cfgOobSnmp` | 0 | (empty) | 0 | `spcmpGroupCfgOobSnmp` |
| 16 | 16 | `cfgZepTuning` | 0 | (empty) | 0 | `spcmpGroupCfgTolmTune` |
| 17 | 17 | `ifcZepManagedNodeOs` | 0 | (empty) | 0 | `spcmpGroupIfcTolmMnOs` |
| 18 | 18 | `cfgZepSecurity` | 0 | (empty) | 0 | `spcmpGroupCfgSecurity` |
)rows";

// Object tables: "table NAME COUNT" then the rows id, name, kind, access,
// flags with their bit words, key.
const char *const kObjectRows = R"rows(
table spcmpGroupIdTolmInfo 14
| 1 | `idZepCapabilities` | constant | r | 0x00 | "0x3fbf" |
| 2 | `idZepType` | constant | r | 0x01 config | "0x04" |
| 3 | `idZepProductInfo` | property | r | 0x01 config | "ID_PROD_INFO" |
| 4 | `idZepDescriptionInfo` | property | r | 0x01 config | "ID_DESC_INFO" |
| 5 | `idZepVersionInfo` | property | r | 0x01 config | "ID_VERS_INFO" |
| 6 | `idZepName` | property | rw | 0x61 config, str15 | "CARD_NAME" |
| 7 | `idPcmciaInfo` | property | r | 0x01 config | "PCMCIA_INFO" |
| 8 | (none) | constant | r | 0x00 | "0x01" |
| 9 | (none) | constant | r | 0x00 | "0x10" |
| 10 | (none) | constant | r | 0x00 | "0x10" |
| 11 | (none) | constant | r | 0x00 | "0x10" |
| 12 | (none) | constant | r | 0x00 | "0x10" |
| 13 | (none) | constant | r | 0x00 | "0x10" |
| 14 | `idZepMisc` | property | rw | 0x91 config, str63 | "ID_MISC" |
table spcmpGroupMngTolmControl 8
| 1 | (none) | constant | r | 0x00 | "0xff" |
| 2 | (none) | command | rw | 0x00 | "testoid" |
| 3 | (none) | command | rw | 0x00 | "kor3reset 0" |
| 4 | (none) | command | rw | 0x00 | "kor3reset 1" |
| 5 | (none) | command | rw | 0x00 | "kor3reset 2" |
| 6 | (none) | command | rw | 0x00 | "tolmcshutdown" |
| 7 | (none) | command | rw | 0x00 | "tolmcresetcfg" |
| 8 | (none) | command | rw | 0x00 | "clearkorvalog" |
table spcmpGroupCfgTolmMonitor 3
| 1 | `cfgMonitorCapabilities` | constant | r | 0x00 | "0x0" |
| 2 | `cfgMonitorExtPwrScrRule` | property | rw | 0x31 config, uint8 | "HWMON_EXTPWRSRC_RULE" |
| 3 | `cfgMonitorBatteryRule` | property | rw | 0x31 config, uint8 | "HWMON_BATTERY_RULE" |
table spcmpGroupCfgLanNetworking 6
| 1 | `cfgNicCapabilities` | constant | r | 0x00 | "0x3f" |
| 2 | `cfgNicEnable` | property | rw | 0x21 config, bool | "ENABLE_NIC" |
| 3 | `cfgNicIpAddress` | property | rw | 0x11 config, ipaddr | "CFG_IP_ADDRESS" |
| 4 | `cfgNicNetmask` | property | rw | 0x11 config, ipaddr | "CFG_NETMASK" |
| 5 | `cfgNicGateway` | property | rw | 0x11 config, ipaddr | "CFG_GATEWAY" |
| 6 | `cfgNicUseDhcp` | property | rw | 0x21 config, bool | "ENABLE_DHCP" |
table spcmpGroupCfgCurrentLanNetworking 5
| 1 | `cfgNicCurrentCapabilities` | constant | r | 0x00 | "0x1f" |
| 2 | `cfgNicCurrentIpAddress` | property | r | 0x01 config | "IP_ADDRESS" |
| 3 | `cfgNicCurrentNetmask` | property | r | 0x01 config | "NETMASK" |
| 4 | `cfgNicCurremtGateway` | property | r | 0x01 config | "GATEWAY" |
| 5 | `cfgNicCurrentDhcpWasUsed` | property | r | 0x01 config | "DHCP0_WAS_USED" |
table spcmpGroupCfgDialupNetworking 14
| 1 | `cfgDialupCapabilities` | constant | r | 0x00 | "0x0" |
| 2 | `cfgDialupDialInEnable` | property | rw | 0x21 config, bool | "ENABLE_DIALIN" |
| 3 | `cfgDialupDialOutEnable` | property | rw | 0x21 config, bool | "ENABLE_DIALOUT" |
| 4 | `cfgDialupDialInDhcpEnable` | property | rw | 0x21 config, bool | "ENABLE_PPP_DHCP" |
| 5 | `cfgDialupDialInBaseIpAddr` | property | rw | 0x11 config, ipaddr | "PPP_IP_ADDR" |
| 6 | `cfgDialupDialInDfltIpAddr` | property | rw | 0x11 config, ipaddr | "DFLT_PPP_IP_ADDR" |
| 7 | `cfgDialupDiIdleTimeout` | property | rw | 0x41 config, uint | "DIALIN_TIMEOUT" |
| 8 | `cfgDialupDiMaxConnectTime` | property | rw | 0x41 config, uint | "DIALIN_MAX_CONNECT" |
| 9 | `cfgDialupDialType` | property | rw | 0x31 config, uint8 | "DIAL_TYPE" |
| 10 | `cfgDialupModemInitString` | property | rw | 0x91 config, str63 | "PPP_INIT" |
| 11 | `cfgDialupModemBaudRate` | property | rw | 0x41 config, uint | "MODEM_BAUD" |
| 12 | `cfgDialupModemPort` | property | rw | 0x41 config, uint | "DIALIN_MINOR" |
| 13 | `cfgDialupDialInAuthType` | property | rw | 0x31 config, uint8 | "DIALIN_AUTH_TYPE" |
| 14 | `cfgDialupDialOutModemConnectTimeout` | property | rw | 0x41 config, uint | "DIALOUT_MODEM_CONNECT_TIMEOUT" |
table spcmpGroupCfgRemoteHosts 9
| 1 | `cfgRhostsCapabilities` | constant | r | 0x00 | "0x1ff" |
| 2 | `cfgRhostsSmtpEmailEnable` | property | rw | 0x21 config, bool | "ENABLE_SMTP" |
| 3 | `cfgRhostsFloppyTftpEnable` | property | rw | 0x21 config, bool | "ENABLE_REMOTE_FLOPPY_BOOT" |
| 4 | `cfgRhostsFwUpdateTftpEnable` | property | rw | 0x21 config, bool | "ENABLE_FW_UPDATE" |
| 5 | `cfgRhostsSmtpServerIpAddr` | property | rw | 0x11 config, ipaddr | "SMTP_SERVER" |
| 6 | `cfgRhostsFloppyTftpIpAddr` | property | rw | 0x11 config, ipaddr | "TFTP_ADDR_REBOOT" |
| 7 | `cfgRhostsFloppyTftpPath` | property | rw | 0xb1 config, str254 | "TFTP_REBOOT_FILE" |
| 8 | `cfgRhostsFwUpdateIpAddr` | property | rw | 0x11 config, ipaddr | "TFTP_ADDR_FIRMWARE" |
| 9 | `cfgRhostsFwUpdatePath` | property | rw | 0xb1 config, str254 | "TFTP_FIRMWARE_FILE" |
table spcmpGroupCfgUserAdmin 31
| 1 | `cfgUserAdminIndex` | index | r | 0x01 config | (empty) |
| 2 | `cfgUserAdminCapabilities` | constant | r | 0x00 | "0x61c003ff" |
| 3 | `cfgUserAdminUserName` | property | rw | 0x71 config, str19 | "USERNAME" |
| 4 | `cfgUserAdminPassword` | property | rw | 0xbd config, hashed, hidden, str254 | "PASSWORD" |
| 5 | `cfgUserAdminPrivilege` | property | rw | 0x81 config, str31 | "PRIVILEGE" |
| 6 | `cfgUserAdminPrivilegeCapabilities` | constant | r | 0x00 | "0x0" |
| 7 | `cfgUserAdminAlertFilterZepEventMask` | property | rw | 0x41 config, uint | "TOLM_ALERT_MASK" |
| 8 | `cfgUserAdminAlertFilterSysEventMask` | property | rw | 0x41 config, uint | "SYS_ALERT_MASK" |
| 9 | `cfgUserAdminAlertFilterZepCapabilities` | constant | r | 0x00 | "0x00300000" |
| 10 | `cfgUserAdminAlertFilterSysCapabilities` | constant | r | 0x00 | "0x00077777" |
| 11 | `cfgUserAdminPageNumericEnable` | property | rw | 0x21 config, bool | "ENABLE_NUM_PAGING" |
| 12 | `cfgUserAdminPageNumericNumber` | property | rw | 0xa1 config, str95 | "PAGING_PHONE_NUM" |
| 13 | `cfgUserAdminPageNumericMessage` | property | rw | 0x81 config, str31 | "NUM_MSG" |
| 14 | `cfgUserAdminPageNumericHangupDelay` | property | rw | 0x41 config, uint | "NUM_HANGUP_DELAY" |
| 15 | `cfgUserAdminPageAlphaEnable` | property | rw | 0x21 config, bool | "ENABLE_ALPHA_PAGING" |
| 16 | `cfgUserAdminPageAlphaNumber` | property | rw | 0xa1 config, str95 | "ALPHA_PHONE_NUM" |
| 17 | `cfgUserAdminPageAlphaProtocol` | property | rw | 0x51 config, str3 | "ALPHA_PROTOCOL" |
| 18 | `cfgUserAdminPageAlphaBaudRate` | property | rw | 0x41 config, uint | "ALPHA_BAUD" |
| 19 | `cfgUserAdminPageAlphaCustomMsg` | property | rw | 0x81 config, str31 | "ALPHA_MSG" |
| 20 | `cfgUserAdminPageAlphaModemConnectTimeout` | property | rw | 0x41 config, uint | "ALPHA_MODEM_CONNECT_TIMEOUT" |
| 21 | `cfgUserAdminPageAlphaPagerId` | property | rw | 0x81 config, str31 | "ALPHA_PAGERID" |
| 22 | `cfgUserAdminPageAlphaPassword` | property | rw | 0x83 config, secret, str31 | "ALPHA_PASSWD" |
| 23 | `cfgUserAdminEmailEnable` | property | rw | 0x21 config, bool | "ENABLE_EMAIL_PAGING" |
| 24 | `cfgUserAdminEmailAddress` | property | rw | 0x91 config, str63 | "EMAIL_ADDRESS" |
| 25 | `cfgUserAdminEmailCustomMsg` | property | rw | 0x81 config, str31 | "EMAIL_MSG" |
| 26 | `cfgUserAdminPageModemInitString` | property | rw | 0x81 config, str31 | "MODEM_INIT" |
| 27 | `cfgUserAdminPageModemPort` | property | rw | 0x41 config, uint | "MODEM_PORT" |
| 28 | (none) | command | rw | 0x00 | "testalert -n -i " |
| 29 | (none) | command | rw | 0x00 | "testalert -a -i " |
| 30 | (none) | command | rw | 0x00 | "testalert -e -i " |
| 31 | `cfgUserAdminType` | property | rw | 0x31 config, uint8 | "USER_TYPE" |
table spcmpGroupCfgTraps 10
| 1 | `cfgTrapsIndex` | index | r | 0x01 config | (empty) |
| 2 | `cfgTrapsCapabilities` | constant | r | 0x00 | "0x3ff" |
| 3 | `cfgTrapsDestIpAddr` | property | rw | 0x11 config, ipaddr | "IPADDR" |
| 4 | `cfgTrapsEnable` | property | rw | 0x21 config, bool | "ENABLE" |
| 5 | `cfgTrapsSnmpCommunity` | property | rw | 0x81 config, str31 | "COMMUNITY" |
| 6 | `cfgTrapsFilterZepEventMask` | property | rw | 0x41 config, uint | "TOLM_ALERT_MASK" |
| 7 | `cfgTrapsFilterSysEventMask` | property | rw | 0x41 config, uint | "SYS_ALERT_MASK" |
| 8 | `cfgTrapsFilterZepCapabilities` | constant | r | 0x00 | "0x00300000" |
| 9 | `cfgTrapsFilterSysCapabilities` | constant | r | 0x00 | "0x00077777" |
| 10 | (none) | command | rw | 0x00 | "testalert -t -i " |
table spcmpGroupCfgDemandDial 7
| 1 | `cfgDemainDialIndex` | index | r | 0x01 config | (empty) |
| 2 | `cfgDemandDialCapabilities` | constant | r | 0x00 | "0x0" |
| 3 | `cfgDemandDialIpAddr` | property | rw | 0x11 config, ipaddr | "IPADDR" |
| 4 | `cfgDemandDialPhoneNumber` | property | rw | 0xa1 config, str95 | "PHONENUM" |
| 5 | `cfgDemandDialPppUserName` | property | rw | 0x81 config, str31 | "USER" |
| 6 | `cfgDemandDialPppPassword` | property | rw | 0x83 config, secret, str31 | "PASSWORD" |
| 7 | `cfgAuthType` | property | rw | 0x31 config, uint8 | "AUTHTYPE" |
table spcmpGroupCfgDialinUsers 6
| 1 | `cfgDialinUsrIndex` | index | r | 0x01 config | (empty) |
| 2 | `cfgDialinUsrCapabilities` | constant | r | 0x00 | "0x0" |
| 3 | `cfgDialinUsrPppUserName` | property | rw | 0x61 config, str15 | "USER" |
| 4 | `cfgDialinUsrPppUserPassword` | property | rw | 0x63 config, secret, str15 | "PASSWORD" |
| 5 | `cfgDialinUsrCallbackType` | property | rw | 0x31 config, uint8 | "CALLBACK_TYPE" |
| 6 | `cfgDialinUsrCallbackNumber` | property | rw | 0xa1 config, str95 | "CALLBACK_NUM" |
table spcmpGroupCfgSsnMgt 4
| 1 | `cfgSsnMgtCapabilities` | constant | r | 0x00 | "0xf" |
| 2 | `cfgSsnMgtMaxConRedirSessions` | property | rw | 0x41 config, uint | "VNC_MAX_USERS" |
| 3 | `cfgSsnMgtMaxSessions` | property | rw | 0x41 config, uint | "D_SSN_NO_CONCURRENT_LOGINS" |
| 4 | `cfgSsnMgtMaxSessionsPerUser` | property | rw | 0x41 config, uint | "D_SSN_MAX_SSN_PER_USER" |
table spcmpGroupCfgSerial 14
| 1 | `cfgSerialCapabilities` | constant | r | 0x00 | "0x0" |
| 2 | `cfgSerialBaudRate` | property | rw | 0x61 config, str15 | "VT100_BAUD" |
| 3 | `cfgSerialConsoleEnable` | property | rw | 0x21 config, bool | "ENABLE_EXT_SERIAL" |
| 4 | `cfgSerialConsoleQuitKey` | property | rw | 0x91 config, str63 | "VT100_QUITKEY" |
| 5 | `cfgSerialConsoleIdleTimeout` | property | rw | 0x41 config, uint | "VT100_IDLEWAIT" |
| 6 | `cfgSerialConsoleShellType` | property | rw | 0x31 config, uint8 | "SHELL_TYPE" |
| 7 | `cfgSerialConsoleNoAuth` | property | rw | 0x21 config, bool | "VT100_NOAUTH" |
| 8 | `cfgSerialConsoleCommand` | property | rw | 0xa1 config, str95 | "SERIAL_COMMAND" |
| 9 | `cfgSerialTelnetEnable` | property | rw | 0x21 config, bool | "ENABLE_TELNET" |
| 10 | `cfgSerialConsoleColor` | property | rw | 0x21 config, bool | "ENABLE_VT100_COLOR" |
| 11 | `cfgSerialConsoleAnsi` | property | rw | 0x21 config, bool | "ENABLE_VT100_ANSI" |
| 12 | `cfgSerialTelnetColor` | property | rw | 0x21 config, bool | "ENABLE_TELNET_COLOR" |
| 13 | `cfgSerialTelnetAnsi` | property | rw | 0x21 config, bool | "ENABLE_TELNET_ANSI" |
| 14 | `cfgSerialCom2RedirEnable` | property | rw | 0x21 config, bool | "ENABLE_COM2_REDIR" |
table spcmpGroupCfgNetTuning 10
| 1 | `cfgNetTuningCapabilities` | constant | r | 0x00 | "0x3ff" |
| 2 | `cfgNetTuningNicMtu` | property | rw | 0x41 config, uint | "NIC_MTU" |
| 3 | `cfgNetTuningIpTtl` | property | rw | 0x41 config, uint | "IPDEFTTL" |
| 4 | `cfgNetTuningTcpSrttBase` | property | rw | 0x41 config, uint | "TCPTV_SRTTBASE" |
| 5 | `cfgNetTuningTcpSrttDflt` | property | rw | 0x41 config, uint | "TCPTV_SRTTDFLT" |
| 6 | `cfgNetTuningTcpReXmtMin` | property | rw | 0x41 config, uint | "TCPTV_MIN" |
| 7 | `cfgNetTuningTcpReXmtMax` | property | rw | 0x41 config, uint | "TCP_REXMTMAX" |
| 8 | `cfgNetTuningIpSubnetsAreLocal` | property | rw | 0x41 config, uint | "SUBNETSARELOCAL" |
| 9 | `cfgNetTuningIpReassTtl` | property | rw | 0x41 config, uint | "IPFRAGTTL" |
| 10 | `cfgNetTuningTcpMsl` | property | rw | 0x41 config, uint | "TCPTV_MSL" |
table spcmpGroupCfgOobSnmp 3
| 1 | `cfgOobSnmpCapabilities` | constant | r | 0x00 | "0x03" |
| 2 | `cfgOobSnmpTrapsEnable` | property | rw | 0x21 config, bool | "ENABLE_TRAPS" |
| 3 | `cfgOobSnmpAgentEnable` | property | rw | 0x21 config, bool | "ENABLE_SNMP_AGENT" |
table spcmpGroupCfgTolmTune 18
| 1 | `cfgZepTuneCapabilities` | constant | r | 0x00 | "0x1ffff " |
| 2 | `cfgZepTuneMnNwIpAddrBase` | property | rw | 0x11 config, ipaddr | "MANAGED_NODE_IP" |
| 3 | `cfgZepTuneHostVncPasswdType` | property | rw | 0x00 | "VNC_PASSWORD_TYPE" |
| 4 | `cfgZepTuneHostVncPasswd` | property | rw | 0x00 | "VNC_SERVER_PW" |
| 5 | `cfgZepTuneHostVncPort` | property | rw | 0x41 config, uint | "VNC_SERVER_PORT" |
| 6 | `cfgZepTuneGenericFtpUser` | property | rw | 0x61 config, str15 | "GENERIC_FTP_USERNAME" |
| 7 | `cfgZepTuneGenericFtpPasswdType` | property | rw | 0xb1 config, str254 | "GENERIC_FTP_PASSWD_TYPE" |
| 8 | `cfgZepTuneGenericFtpPasswd` | property | rw | 0x63 config, secret, str15 | "GENERIC_FTP_PASSWD" |
| 9 | `cfgZepTuneRemoteCrsPort` | property | rw | 0x41 config, uint | "VNC_CLIENT_PORT" |
| 10 | `cfgZepTuneFwUpdateResetDelay` | property | rw | 0x41 config, uint | "D_FWUPD_WAITTIME" |
| 11 | `cfgZepTuneDialOutIdleTime` | property | rw | 0x41 config, uint | "DIALOUT_IDLETIMEOUT" |
| 12 | `cfgZepTuneDialOutMaxConnectTime` | property | rw | 0x41 config, uint | "DIALOUT_CONNECTTIME" |
| 13 | `cfgZepTuneK3debugEnable` | property | rw | 0x21 config, bool | "ENABLE_K3DEBUG" |
| 14 | `cfgZepTuneRemoteZepctlEnable` | property | rw | 0x21 config, bool | "ENABLE_REM_TOLMCADM" |
| 15 | `cfgZepTuneMnConsoleDisableAllowed` | property | rw | 0x21 config, bool | "ALLOWED_EN_DIS" |
| 16 | `cfgZepTuneMnConsoleNoDisableKeys` | property | rw | 0xb1 config, str254 | "MN_KEY_SEQ" |
| 17 | `cfgZepTuneHostCom2BaudRate` | property | rw | 0x61 config, str15 | "HOST_COM2_BAUD" |
| 18 | `cfgZepTuneFtpSettings` | property | rw | 0x41 config, uint | "FTP_SETTINGS" |
table spcmpGroupIfcTolmMnOs 7
| 1 | `ifcZepMnOsCapabilities` | constant | r | 0x00 | "0x3f" |
| 2 | `ifcZepMnOsHostname` | property | rw | 0xb1 config, str254 | "D_SYSINFO_HOSTNAME" |
| 3 | `ifcZepMnOsOsName` | property | rw | 0xb1 config, str254 | "D_SYSINFO_OSNAME" |
| 4 | `ifcZepMnOsOsType` | property | rw | 0x01 config | "D_SYSINFO_OSTYPE" |
| 5 | (none) | command | rw | 0x00 | "mnconenable" |
| 6 | (none) | command | rw | 0x00 | "mncondisable" |
| 7 | (none) | property | rw | 0x00 | "GENPLATTYPE" |
table spcmpGroupCfgSecurity 13
| 1 | `cfgZepSecCapabilities` | constant | r | 0x00 | "0x1ff" |
| 2 | `cfgZepSecCsrKeySize` | property | rw | 0x41 config, uint | "SSL_CSR_KEYSIZE" |
| 3 | `cfgZepSecCsrCommonName` | property | rw | 0xb1 config, str254 | "SSL_CSR_COMMON_NAME" |
| 4 | `cfgZepSecCsrOrganizationName` | property | rw | 0xb1 config, str254 | "SSL_CSR_ORG" |
| 5 | `cfgZepSecCsrOrganizationUnit` | property | rw | 0xb1 config, str254 | "SSL_CSR_ORG_UNIT" |
| 6 | `cfgZepSecCsrLocalityName` | property | rw | 0xb1 config, str254 | "SSL_CSR_LOCATION" |
| 7 | `cfgZepSecCsrStateName` | property | rw | 0xb1 config, str254 | "SSL_CSR_STATE" |
| 8 | `cfgZepSecCsrCountryCode` | property | rw | 0x51 config, str3 | "SSL_CSR_COUNTRY" |
| 9 | `cfgZepSecCsrEmailAddr` | property | rw | 0xb1 config, str254 | "SSL_CSR_EMAIL" |
| 10 | `cfgZepSecSslEnable` | property | rw | 0x21 config, bool | "SSL_ENABLE_HTTPS" |
| 11 | `cfgZepSecVncInEncryptEnable` | property | rw | 0x21 config, bool | "ENABLE_VNC_KB_ENCRYPT" |
| 12 | `cfgZepSecAuthLocalZepEnable` | constant | r | 0x21 config, bool | "0x01" |
| 13 | `cfgZepSecAuthLocalOsEnable` | property | rw | 0x21 config, bool | "ENABLE_AUTH_LOCAL_OS" |
)rows";

// Links the table names written in the two texts to the real arrays. Both tests look names up with
// at(), which throws on an unknown name, so a misspelt table fails the test instead of being
// skipped. A new table needs an entry here, a row in kGroupRows, a section in kObjectRows, and a
// change to the counts of 18 in the tests.
const std::map<std::string, const SpcmpObjectDesc *> kTables = {
    {"spcmpGroupIdTolmInfo", spcmpGroupIdTolmInfo},
    {"spcmpGroupMngTolmControl", spcmpGroupMngTolmControl},
    {"spcmpGroupCfgTolmMonitor", spcmpGroupCfgTolmMonitor},
    {"spcmpGroupCfgLanNetworking", spcmpGroupCfgLanNetworking},
    {"spcmpGroupCfgCurrentLanNetworking", spcmpGroupCfgCurrentLanNetworking},
    {"spcmpGroupCfgDialupNetworking", spcmpGroupCfgDialupNetworking},
    {"spcmpGroupCfgRemoteHosts", spcmpGroupCfgRemoteHosts},
    {"spcmpGroupCfgUserAdmin", spcmpGroupCfgUserAdmin},
    {"spcmpGroupCfgTraps", spcmpGroupCfgTraps},
    {"spcmpGroupCfgDemandDial", spcmpGroupCfgDemandDial},
    {"spcmpGroupCfgDialinUsers", spcmpGroupCfgDialinUsers},
    {"spcmpGroupCfgSsnMgt", spcmpGroupCfgSsnMgt},
    {"spcmpGroupCfgSerial", spcmpGroupCfgSerial},
    {"spcmpGroupCfgNetTuning", spcmpGroupCfgNetTuning},
    {"spcmpGroupCfgOobSnmp", spcmpGroupCfgOobSnmp},
    {"spcmpGroupCfgTolmTune", spcmpGroupCfgTolmTune},
    {"spcmpGroupIfcTolmMnOs", spcmpGroupIfcTolmMnOs},
    {"spcmpGroupCfgSecurity", spcmpGroupCfgSecurity},
};

// Strips spaces only, not tabs, from both ends. For " 12 " the first kept position is 1 and the
// last is 2, so the length is 2 - 1 + 1 = 2.
std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(' ');
  // Text made only of spaces has no first kept position, and passing npos to substr as the start
  // would throw.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Cells of a "| a | b |" row, with `code` marks and "quotes" taken off and
// the placeholders (none) and (empty) read as empty text.
std::vector<std::string> cells(const std::string &row) {
  std::vector<std::string> out;
  // Drops the outer bars so that splitting gives one cell per column and no empty cell in front.
  // For "| a | b |" the last bar is at 8, and the 7 characters from position 1 are " a | b ". A
  // bar inside a cell would split it in two, so the texts must not contain one there.
  std::string body = row.substr(1, row.rfind('|') - 1);
  std::stringstream in(body);
  std::string cell;
  while (std::getline(in, cell, '|')) {
    // Trimming comes before the quotes are removed, so only the padding around a cell is lost.
    // Spaces inside quotes survive, as in "testalert -n -i ", whose final space is part of the
    // key.
    std::string c = trim(cell);
    if (c == "(none)" || c == "(empty)") c.clear();
    // The size test protects front() and back() from an empty string, such as a placeholder just
    // cleared, and keeps a single mark from being taken for a pair.
    if (c.size() >= 2 && (c.front() == '`' || c.front() == '"') && c.back() == c.front()) c = c.substr(1, c.size() - 2);
    out.push_back(c);
  }
  return out;
}

// Each raw string starts with a line break straight after its opening parenthesis, which yields an
// empty first line. Skipping empty lines keeps that out of the row count and away from cells().
std::vector<std::string> lines(const char *text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

// Counts up to the end row, recognised by objectId 0, so it relies on each table having one. The
// count comes from the table itself, which exposes rows that the text does not list.
size_t rowCount(const SpcmpObjectDesc *table) {
  size_t n = 0;
  while (table[n].objectId != 0) ++n;
  return n;
}

int kindOf(const std::string &word) {
  static const std::map<std::string, int> kinds = {
      {"property", KIND_PROPERTY}, {"command", KIND_COMMAND}, {"constant", KIND_CONSTANT}, {"index", KIND_INDEX}};
  // An unknown word throws here, so a typo in the text fails the test rather than passing as some
  // default kind.
  return kinds.at(word);
}

// The flags byte that the bit words after it describe.
int flagsFromWords(const std::string &cell) {
  // The type words are values of a shared field in the upper four bits, not separate bits: the
  // rows show ipaddr as 0x10, bool as 0x20 and uint8 as 0x30. A row can therefore name one type at
  // most, because ipaddr and bool together would read as uint8. The words config, secret, hashed
  // and hidden use the lower four bits and can be combined freely.
  static const std::map<std::string, int> bits = {
      {"config", OBJ_CONFIG},  {"secret", OBJ_SECRET}, {"hashed", OBJ_HASHED}, {"hidden", OBJ_HIDDEN},
      {"ipaddr", TYPE_IPADDR}, {"bool", TYPE_BOOL},    {"uint8", TYPE_UINT8},  {"uint", TYPE_UINT},
      {"str3", TYPE_STR3},     {"str15", TYPE_STR15},  {"str19", TYPE_STR19},  {"str31", TYPE_STR31},
      {"str63", TYPE_STR63},   {"str95", TYPE_STR95},  {"str254", TYPE_STR254}};
  std::stringstream in(cell);
  std::string word;
  in >> word;  // the byte itself
  // A cell with nothing after the byte, such as "0x00", leaves this at 0. For "0x91 config, str63"
  // the words add 0x01 and 0x90, which gives 0x91.
  int flags = 0;
  while (in >> word) {
    // Extraction splits at white space only, so the comma stays attached: "config," would not be
    // found in the map.
    if (word.back() == ',') word.pop_back();
    flags |= bits.at(word);
  }
  return flags;
}

// Compares by position, so the order of groupTbl is checked as well as its contents. Row number
// and group id are separate columns because they differ from row 12 on: rows 12 to 14 hold ids 13
// to 15, and row 15 holds id 12.
TEST(ObjectModel, GroupTableMatchesTheTranscribedRows) {
  std::vector<std::string> rows = lines(kGroupRows);
  // An assertion rather than an expectation, since the loop uses the row position as an index into
  // groupTbl and extra text rows would run past its end.
  ASSERT_EQ(rows.size(), 18u);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> c = cells(rows[i]);
    SCOPED_TRACE(rows[i]);
    const SpcmpGroupDesc &g = groupTbl[i];
    // Checks the text against itself: a row lost, doubled or moved in kGroupRows shows up here,
    // apart from any difference in groupTbl.
    EXPECT_EQ(std::stoi(c[0]), static_cast<int>(i + 1));
    EXPECT_EQ(g.groupId, std::stoi(c[1]));
    // EXPECT_STREQ treats null and "" as different, so a plain group must carry an empty tag, not
    // a null one.
    EXPECT_STREQ(g.name, c[2].c_str());
    EXPECT_EQ(g.indexMax, std::stoi(c[3]));
    EXPECT_STREQ(g.tag, c[4].c_str());
    EXPECT_EQ(g.anchorObjectId, static_cast<uint32_t>(std::stoul(c[5])));
    // Compares addresses, so the group must point at that very array; another table with equal
    // contents would fail.
    EXPECT_EQ(g.objects, kTables.at(c[6]));
    EXPECT_EQ(g.reserved[0], 0);
    EXPECT_EQ(g.reserved[1], 0);
  }
  // With 18 groups at positions 0 to 17, position 18 is the end row. Its groupId of 0 is what
  // loops over the table stop at, as in GroupLayoutRules below.
  const SpcmpGroupDesc &end = groupTbl[18];
  EXPECT_EQ(end.groupId, 0);
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.objects, nullptr);
}

// Reads kObjectRows as a stream of two kinds of line. A "table" line selects the array and the
// number of rows to expect, and each line after it is compared with the next element of that
// array. A table is closed, with its count and end row checked, when the next header arrives, and
// the last one after the loop.
TEST(ObjectModel, ObjectTablesMatchTheTranscribedRows) {
  const SpcmpObjectDesc *table = nullptr;
  // expected is the count from the current header, seen the number of rows compared since that
  // header, and tables the number of headers met so far.
  size_t expected = 0, seen = 0, tables = 0;
  // Captures by reference, so each call works on the table, count and position current at that
  // moment.
  auto finishTable = [&] {
    // The first header arrives before there is a table to close.
    if (table == nullptr) return;
    // The first check holds the text to its own header, and the second holds the real table to the
    // same number. A row missing from the text fails the first, and a row added to the table alone
    // fails the second.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rowCount(table), expected);
    const SpcmpObjectDesc &end = table[expected];
    // Combined with OR, the four fields give 0 only if each of them is 0.
    EXPECT_EQ(end.objectId | end.kind | end.access | end.flags, 0);
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.key, nullptr);
  };
  for (const std::string &line : lines(kObjectRows)) {
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test. The 6 below is the length of "table ".
    if (line.rfind("table ", 0) == 0) {
      // Has to run before the header is parsed, while table, expected and seen still describe the
      // previous table. Later, the 14 rows of spcmpGroupIdTolmInfo would be measured against the 8
      // announced for spcmpGroupMngTolmControl.
      finishTable();
      std::stringstream in(line.substr(6));
      std::string name;
      in >> name >> expected;
      SCOPED_TRACE(name);
      table = kTables.at(name);
      seen = 0;
      ++tables;
      continue;
    }
    SCOPED_TRACE(line);
    std::vector<std::string> c = cells(line);
    // The checks below index c[0] to c[5], so a malformed row has to end the test here.
    ASSERT_EQ(c.size(), 6u);
    // The increment happens after the element is picked: the first row uses table[0] and leaves
    // seen at 1, which is the id expected on the next line.
    const SpcmpObjectDesc &o = table[seen++];
    EXPECT_EQ(o.objectId, seen) << "ids run 1, 2, 3 ... in table order";
    // Together with the check above, this ties three things: the id in the table, its position,
    // and the number written in the text. Object n is therefore at index n - 1.
    EXPECT_EQ(o.objectId, std::stoi(c[0]));
    // Unnamed objects must hold "" and not null, because a null pointer would not equal the empty
    // cell. Only the end row has a null name.
    EXPECT_STREQ(o.name, c[1].c_str());
    EXPECT_EQ(o.kind, kindOf(c[2]));
    // Any cell other than "rw" is taken as read only, so a mistyped access word is not reported as
    // such.
    EXPECT_EQ(o.access, c[3] == "rw" ? (ACC_READ | ACC_WRITE) : ACC_READ);
    // Parsing in base 16 accepts the 0x prefix and stops at the first space, so the words after
    // the byte are ignored here.
    EXPECT_EQ(o.flags, std::stoi(c[4], nullptr, 16));
    // Checks the byte a second time through the named constants. A wrong digit in the text, a
    // wrong word, or a changed value of a constant such as TYPE_STR63 makes at least one of the
    // two comparisons fail.
    EXPECT_EQ(o.flags, flagsFromWords(c[4])) << "the bit words describe the byte";
    // Keys are compared with their trailing spaces, so "0x1ffff " and "testalert -t -i " must keep
    // theirs in the tables too.
    EXPECT_STREQ(o.key, c[5].c_str());
  }
  // No header follows the last table, so it has to be closed by hand.
  finishTable();
  // Guards the text as a whole: if a section were dropped from kObjectRows, its table would
  // otherwise go unchecked without a failure.
  EXPECT_EQ(tables, 18u);
}

// States rules that hold across the tables without using the transcribed text. The loop runs over
// groupTbl up to its end row, so a newly added group is held to the same rules without any change
// here.
TEST(ObjectModel, GroupLayoutRules) {
  for (const SpcmpGroupDesc *g = groupTbl; g->groupId != 0; ++g) {
    SCOPED_TRACE(g->name);
    const SpcmpObjectDesc *o = g->objects;
    // A group with instances starts with its index object, which moves the capabilities object to
    // second place; a plain group has it first. For cfgUserAdmin this picks o[1],
    // cfgUserAdminCapabilities, and for cfgSerial o[0], cfgSerialCapabilities.
    std::string caps = g->indexMax ? o[1].name : o[0].name;
    // The first object of mngZepControl is a constant without a name, so there is no suffix to
    // test.
    if (std::string(g->name) != "mngZepControl") {
      EXPECT_TRUE(caps.ends_with("Capabilities")) << caps;
    }
    // indexMax decides the whole shape of a group. With instances, it needs an index object, a
    // two-letter tag and object 3 as its anchor, the first one after index and capabilities.
    // Without them, the anchor is 0 and the tag is empty.
    if (g->indexMax) {
      EXPECT_EQ(o[0].kind, KIND_INDEX);
      EXPECT_EQ(g->anchorObjectId, 3u);
      EXPECT_EQ(std::string(g->tag).size(), 2u);
    } else {
      EXPECT_EQ(g->anchorObjectId, 0u);
      EXPECT_STREQ(g->tag, "");
    }
    // Readability is required of each object, commands included. The access value may hold the
    // write bit as well, so the read bit is masked out rather than compared.
    for (const SpcmpObjectDesc *p = o; p->objectId != 0; ++p) {
      EXPECT_TRUE(p->access & ACC_READ) << p->name;
      // The rule runs one way: hidden requires hashed, while a hashed object need not be hidden.
      // In the transcribed rows only cfgUserAdminPassword has either flag, and it has both.
      if (p->flags & OBJ_HIDDEN) {
        EXPECT_TRUE(p->flags & OBJ_HASHED) << p->name;
      }
    }
  }
  // Index 2 holds object 3, the anchor of the four groups with instances. The loop checks only the
  // number 3, so these lines fix which object that is: a user name for cfgUserAdmin and
  // cfgDialinUsers, an address for cfgTraps and cfgDemandDial. Inserting an object ahead of it
  // would break them.
  EXPECT_STREQ(spcmpGroupCfgUserAdmin[2].name, "cfgUserAdminUserName");
  EXPECT_STREQ(spcmpGroupCfgTraps[2].name, "cfgTrapsDestIpAddr");
  EXPECT_STREQ(spcmpGroupCfgDemandDial[2].name, "cfgDemandDialIpAddr");
  EXPECT_STREQ(spcmpGroupCfgDialinUsers[2].name, "cfgDialinUsrPppUserName");
}

// Fixes the order of the descriptor fields, on which any initializer that fills them by position
// depends. Two neighbouring fields of the same type could be swapped and still compile, with the
// values landing in the wrong places.
TEST(ObjectModel, DescriptorFieldOrder) {
  // Offsets 0 to 3 in a row mean that objectId, kind and access take one byte each, with no
  // padding before flags.
  EXPECT_EQ(offsetof(SpcmpObjectDesc, objectId), 0u);
  EXPECT_EQ(offsetof(SpcmpObjectDesc, kind), 1u);
  EXPECT_EQ(offsetof(SpcmpObjectDesc, access), 2u);
  EXPECT_EQ(offsetof(SpcmpObjectDesc, flags), 3u);
  // The pointers are checked only for their order, because their exact offsets depend on the
  // pointer size and alignment of the platform.
  EXPECT_LT(offsetof(SpcmpObjectDesc, name), offsetof(SpcmpObjectDesc, key));
  EXPECT_EQ(offsetof(SpcmpGroupDesc, groupId), 0u);
  EXPECT_EQ(offsetof(SpcmpGroupDesc, indexMax), 1u);
  // In memory the tag comes before the name, although the rows of kGroupRows list the name first.
  EXPECT_LT(offsetof(SpcmpGroupDesc, tag), offsetof(SpcmpGroupDesc, name));
  EXPECT_LT(offsetof(SpcmpGroupDesc, name), offsetof(SpcmpGroupDesc, objects));
  EXPECT_LT(offsetof(SpcmpGroupDesc, objects), offsetof(SpcmpGroupDesc, anchorObjectId));
}

}  // namespace
