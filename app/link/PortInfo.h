// The record by which the device asks the connectivity library to forward one phone port over
// USB. The library reads and writes it as raw bytes, so its layout is fixed: 32 bytes,
// little-endian fields, the connection handle last (written by the library on open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct _PortInfo {
  enum Protocol : uint32_t { PROTOCOL_TCP = 6, PROTOCOL_UDP = 17 };
  // 1 and 2 are one direction each; 3 (both) the library takes only for UDP with a client port.
  enum Operation : uint32_t { OPERATION_1 = 1, OPERATION_2 = 2, OPERATION_BOTH = 3 };

  _PortInfo() = default;
  // An IPv4 entry for phonePort, not yet opened.
  _PortInfo(uint32_t protocol, uint32_t operation, uint32_t phonePort, uint32_t clientPort)
      : operation(operation), protocol(protocol), phonePort(phonePort), clientPort(clientPort) {}

  uint8_t version = 1;
  uint8_t kind = 1;
  uint16_t parameterSize = 28;  // the bytes before the connection handle
  uint32_t operation = OPERATION_2;
  uint32_t addressFamily = 4;
  uint32_t protocol = PROTOCOL_TCP;
  uint32_t phonePort = 0;
  uint32_t reserved = 0;
  uint32_t clientPort = 0;  // the PC's port for UDP, 0 for TCP
  uint32_t connectionHandle = 0;
};
static_assert(offsetof(_PortInfo, version) == 0);
static_assert(offsetof(_PortInfo, kind) == 1);
static_assert(offsetof(_PortInfo, parameterSize) == 2);
static_assert(offsetof(_PortInfo, operation) == 4);
static_assert(offsetof(_PortInfo, addressFamily) == 8);
static_assert(offsetof(_PortInfo, protocol) == 12);
static_assert(offsetof(_PortInfo, phonePort) == 16);
static_assert(offsetof(_PortInfo, reserved) == 20);
static_assert(offsetof(_PortInfo, clientPort) == 24);
static_assert(offsetof(_PortInfo, connectionHandle) == 28);
static_assert(sizeof(_PortInfo) == 32);

// The ports every USB phone gets, in the order in which they are opened: the keyboard-and-mouse
// events and files, 7246, the inter-device commands, the screen stream's RTP and RTCP, RTSP,
// the main control channel and the favourite-app downloads.
std::vector<std::unique_ptr<_PortInfo>> DefaultPortTable();
