// The values of the Wi-Fi discovery that the phone's application must share with the PC: the
// channel name of the records, the seed of the AES-128 key, the AES-256 key, the ports and the
// periods. Each is a setting (current user, "Software\Morvane\Morvane Kelda\WifiDiscovery"):
// a value stored there replaces the default. A component takes the settings it is given, so a
// test changes them without touching the store.
#pragma once

#include <string>

#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

struct DiscoverySettings {
  CString channel;         // DISCOVERY_CHANNEL: field 1 of every record
  std::string keySeed;     // DiscoveryKeySeed
  std::string aes256Key;   // DiscoveryAes256Key, 32 characters
  int broadcastPort;       // the phones listen for records here (51007)
  int receivePort;         // the PC listens for records here (51008)
  int phoneHandshakePort;  // the phone's accept handshake (51009)
  int pcHandshakePort;     // the PC's accept handshake (51010)
  DWORD joinPeriodMs;      // a join record per interface this often (3 s)
  DWORD refreshPeriodMs;   // the refresh timer's period (5 s)
  DWORD responseWaitMs;    // how long an accept request waits for its connection (10 s)

  // The defaults, each replaced by a value stored in the settings.
  static DiscoverySettings FromSettings();
  // The defaults alone.
  static DiscoverySettings Defaults();
};
