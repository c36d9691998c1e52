// A device's forwarding rules when the device closes: every rule leaves the device's tables and
// every connection of every rule is released, whatever the number of rules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pontisvc/data/Forwarding.h"
#include "pontisvc/usb/UsbTransport.h"

namespace {

TEST(RuleTablesTest, ClosingADeviceReleasesTheConnectionsOfEachOfItsRules) {
  for (size_t rules : {1, 2, 3}) {
    SCOPED_TRACE(rules);
    auto device = std::make_shared<_CONNSVC_USB_DEVICE>();
    std::vector<UdpRulePtr> udp;
    std::vector<TcpRulePtr> tcp;
    for (size_t i = 0; i < rules; ++i) {
      auto rule = std::make_shared<_CONNSVC_DATA_UDP_CONFIG>();
      rule->id = uint32_t(1000 + i);
      rule->device = device;
      auto connection = std::make_shared<_CONNSVC_DATA_UDP_CONNECTION>();
      connection->rule = rule;
      connection->socket = std::make_shared<boost::asio::ip::udp::socket>(Connsvc_Data_IoContext());
      rule->connections.push_back(connection);
      Connsvc_Data_Udp_ConfigAdd(rule);
      udp.push_back(rule);
      auto tcpRule = std::make_shared<_CONNSVC_DATA_TCP_CONFIG>();
      tcpRule->id = uint32_t(2000 + i);
      tcpRule->device = device;
      Connsvc_Data_Tcp_ConfigAdd(tcpRule);
      tcp.push_back(tcpRule);
    }
    Connsvc_Data_CloseAllRules(device);
    EXPECT_TRUE(device->udpRules.empty());
    EXPECT_TRUE(device->tcpRules.empty());
    for (const auto& rule : udp) EXPECT_TRUE(rule->connections.empty()) << "rule " << rule->id;
    // The rules and their connections point at each other; the test breaks the cycles.
    for (const auto& rule : udp) rule->device.reset();
    for (const auto& rule : tcp) rule->device.reset();
  }
}

}  // namespace
