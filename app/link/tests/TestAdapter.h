// One Ethernet adapter of the test's choosing in place of the machine's, so the discovery has
// a local address to join from (the PC's hardware address is a fixed made-up one).
#pragma once

#include <memory>
#include <string>

#include "platform/net/Net.h"

namespace link_test {

inline constexpr BYTE kTestPcMac[6] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

inline void InjectAdapter(const std::string& name = "eth9", const std::string& ip = "127.0.0.1",
                          const std::string& mask = "255.0.0.0") {
  auto source = std::make_shared<win::net::test::FixedSource>();
  win::net::Interface i;
  i.name = name;
  i.index = 2;
  i.type = win::MIB_IF_TYPE_ETHERNET;
  i.up = true;
  i.hardwareAddress.assign(kTestPcMac, kTestPcMac + 6);
  i.ipv4.push_back({ip, mask});
  source->interfaces.push_back(i);
  win::net::test::SetSource(source);
}

}  // namespace link_test
