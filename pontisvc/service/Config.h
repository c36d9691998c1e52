// The service's configuration and host identity, one of each per process. The configuration
// has no file or registry source: Connsvc_Start writes the defaults and nothing changes them
// while the service runs.
#pragma once

#include <cstdint>
#include <string>

struct _CONNSVC_CONFIG {
  std::string usbDeviceNode;
  std::string serverAddress;
  uint32_t serverPort = 0;
  std::string dataAddress;
  uint32_t usbRequestTimeout = 0;
  uint32_t linkWord = 0;
  uint32_t linkValue = 0;
  uint32_t linkSizeA = 0;
  uint32_t linkSizeB = 0;
  uint32_t linkSizeC = 0;
  uint32_t reserved[2] = {0, 0};
  uint32_t usbCountA = 0;
  uint32_t usbCountB = 0;
  uint32_t usbTransferSizeA = 0;
  uint32_t usbTransferSizeB = 0;
  uint32_t socketSizes[4] = {0, 0, 0, 0};
  uint32_t windowSizes[4] = {0, 0, 0, 0};
  uint32_t forwardingLimit = 0;
  uint8_t usbNotificationFlag = 0;
  // Library clients: the idle deadline, the unsent output past which a client is not read,
  // and how many may be connected at once (below the descriptor limit).
  uint32_t clientIdleTimeout = 0;
  uint32_t clientOutputLimit = 0;
  uint32_t clientLimit = 0;
};

struct _CONNSVC_HOST_IDENTITY {
  char hostId[64];
  char computerName[64];
  char hostDescription[64];
};

constexpr const char* CONNSVC_VERSION = "2.17.17.0";

_CONNSVC_CONFIG& Connsvc_Config();
_CONNSVC_HOST_IDENTITY& Connsvc_HostIdentity();

// Writes every default; the server port comes from the one port setting of service and
// library (ServicePort.h), the client limit from the process's descriptor limit.
void Connsvc_Config_SetDefaults();

// Fills the 64-byte host id (a new random version-4 UUID) and computer name buffers: 0, -4
// when a buffer is missing, -1 when the computer name cannot be read (the host id is then
// not made).
int32_t Connsvc_GetHostIdentity(char* hostId, char* computerName);
