#include "app/link/PortInfo.h"

std::vector<std::unique_ptr<_PortInfo>> DefaultPortTable() {
  struct Row {
    uint32_t protocol, operation, phonePort, clientPort;
  };
  static constexpr Row kRows[] = {
      {_PortInfo::PROTOCOL_TCP, 2, 30830, 0},     {_PortInfo::PROTOCOL_TCP, 2, 30831, 0},
      {_PortInfo::PROTOCOL_TCP, 2, 7246, 0},      {_PortInfo::PROTOCOL_TCP, 1, 38001, 0},
      {_PortInfo::PROTOCOL_UDP, 3, 19000, 18000}, {_PortInfo::PROTOCOL_UDP, 3, 19001, 18001},
      {_PortInfo::PROTOCOL_TCP, 2, 7236, 0},      {_PortInfo::PROTOCOL_TCP, 2, 15000, 0},
      {_PortInfo::PROTOCOL_TCP, 2, 6007, 0},
  };
  std::vector<std::unique_ptr<_PortInfo>> table;
  for (const Row& r : kRows) table.push_back(std::make_unique<_PortInfo>(r.protocol, r.operation, r.phonePort, r.clientPort));
  return table;
}
