// Forwarding rules: made, replaced, found, removed and closed in their device's tables, and the
// listening socket of a TCP rule that the service listens for.
#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <cstring>
#include <new>

#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/data/Forwarding.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/LibraryServer.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

using namespace conn;
constexpr uint32_t kCategory = CONNLOG_CATEGORY_SERVER;

bool SameRule(const ConnConnectionParam& a, const ConnConnectionParam& b) {
  return a.operation.get() == b.operation.get() && a.addressFamily.get() == b.addressFamily.get() &&
         a.protocol.get() == b.protocol.get() && a.remotePort.get() == b.remotePort.get();
}

bool SamePort(const ConnConnectionParam& a, const ConnConnectionParam& b) {
  return a.addressFamily.get() == b.addressFamily.get() && a.protocol.get() == b.protocol.get() &&
         a.remotePort.get() == b.remotePort.get();
}

template <typename Rule>
std::shared_ptr<Rule> FindIn(std::mutex& lock, std::vector<std::shared_ptr<Rule>>& table,
                             const std::function<bool(const Rule&)>& match) {
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& rule : table)
    if (match(*rule)) return rule;
  return nullptr;
}

template <typename Rule>
void RemoveFrom(std::vector<std::shared_ptr<Rule>>& table, const std::shared_ptr<Rule>& rule) {
  auto it = std::find(table.begin(), table.end(), rule);
  if (it != table.end()) table.erase(it);
}

template <typename Rule>
std::shared_ptr<Rule> NewRule(uint32_t mode, uint16_t id, const ConnConnectionParam& param,
                              const UsbDevicePtr& device) {
  std::shared_ptr<Rule> rule(new (std::nothrow) Rule);
  if (!rule) return nullptr;
  rule->connections.reserve(100);
  rule->mode = mode;
  rule->id = id ? id : Connsvc_Data_NextConfigId();
  rule->device = device;
  rule->param = param;
  return rule;
}

}  // namespace

uint16_t Connsvc_Data_NextId(std::atomic<uint16_t>& counter) {
  // One exchange takes the id and moves the counter on, so that two threads near the wrap
  // cannot both step past 65529.
  uint16_t current = counter.load();
  for (;;) {
    const uint16_t id = current < 1000 || current > 65529 ? 1000 : current;
    if (counter.compare_exchange_weak(current, id == 65529 ? 1000 : uint16_t(id + 1))) return id;
  }
}

uint16_t Connsvc_Data_NextConfigId() {
  auto* server = Connsvc_Service_Server();
  static std::atomic<uint16_t> alone{1000};
  return Connsvc_Data_NextId(server ? server->ruleIdCounter : alone);
}

uint16_t Connsvc_Data_NextConnectionId() {
  auto* server = Connsvc_Service_Server();
  static std::atomic<uint16_t> alone{1000};
  return Connsvc_Data_NextId(server ? server->connectionIdCounter : alone);
}

int32_t Connsvc_Data_Tcp_AcceptorNew(_CONNSVC_DATA_TCP_CONFIG& rule, const std::string& address,
                                     uint16_t port, bool ephemeral) {
  boost::system::error_code e;
  const auto ip = asio::ip::make_address(address, e);
  if (e) return kNoMemory;
  rule.acceptorEndpoint = std::make_shared<tcp::endpoint>(ip, ephemeral ? 0 : port);
  rule.acceptor = std::make_shared<tcp::acceptor>(Connsvc_Data_IoContext());
  auto& acceptor = *rule.acceptor;
  if (acceptor.open(rule.acceptorEndpoint->protocol(), e)) {
    CONN_TRACE(kCategory, 1, L"acceptor socket: %d", e.value());
    return kListenSocketFailed;
  }
  const auto& config = Connsvc_Config();
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), e) ||
      acceptor.set_option(asio::socket_base::send_buffer_size(int(config.socketSizes[0])), e) ||
      acceptor.set_option(asio::socket_base::receive_buffer_size(int(config.socketSizes[1])), e)) {
    CONN_TRACE(kCategory, 1, L"acceptor option: %d", e.value());
    return kSocketOptionFailed;
  }
  if (acceptor.bind(*rule.acceptorEndpoint, e)) {
    CONN_TRACE(kCategory, 1, L"acceptor bind %u: %d", unsigned(rule.acceptorEndpoint->port()), e.value());
    ConnLog_Print(CONNLOG_CATEGORY_SERVER, 1, "Connsvc_Data_Tcp_AcceptorNew", 632, true,
                  L"Acceptor bind failed(port : %d). ErrorCode : %d", int(rule.acceptorEndpoint->port()),
                  e.value());
    return kBindFailed;
  }
  if (acceptor.listen(asio::socket_base::max_listen_connections, e)) {
    ConnLog_Print(CONNLOG_CATEGORY_SERVER, 1, "Connsvc_Data_Tcp_AcceptorNew", 640, true,
                  L"Acceptor listen failed(port : %d). ErrorCode : %d", int(rule.acceptorEndpoint->port()),
                  e.value());
    return kListenFailed;
  }
  return kSuccess;
}

int32_t Connsvc_Data_Tcp_ConfigOpen(const ConnConnectionParam* param, uint32_t mode, uint16_t id,
                                    const UsbDevicePtr& device, TcpRulePtr& out) {
  if (!param || !device) return kInvalidArgument;
  if (TcpRulePtr same = Connsvc_Data_Tcp_ConfigFind(device, *param)) {
    CONN_TRACE(kCategory, 2, L"TCP rule %u replaced", same->id);
    {
      std::lock_guard<std::mutex> lock(device->tcpRulesLock);
      Connsvc_Data_Tcp_ConfigRemove(same);
    }
    Connsvc_Data_Tcp_ConfigRelease(same);
  }
  TcpRulePtr rule = NewRule<_CONNSVC_DATA_TCP_CONFIG>(mode, id, *param, device);
  if (!rule) return kNoMemory;
  if (mode == CONN_RULE_LISTEN) {
    const int32_t result =
        Connsvc_Data_Tcp_AcceptorNew(*rule, Connsvc_Config().dataAddress, uint16_t(param->remotePort.get()),
                                     param->ephemeralPort.get() != 0);
    if (result != 0) {
      Connsvc_Data_Tcp_ConfigRelease(rule);
      return result;
    }
    boost::system::error_code e;
    rule->localPort = rule->acceptor->local_endpoint(e).port();
  }
  out = rule;
  return kSuccess;
}

int32_t Connsvc_Data_Udp_ConfigOpen(const ConnConnectionParam* param, uint32_t mode, uint16_t id,
                                    const UsbDevicePtr& device, UdpRulePtr& out) {
  if (!param || !device) return kInvalidArgument;
  if (UdpRulePtr same = Connsvc_Data_Udp_ConfigFind(device, *param)) {
    CONN_TRACE(kCategory, 2, L"UDP rule %u replaced", same->id);
    std::lock_guard<std::mutex> lock(device->udpRulesLock);
    Connsvc_Data_Udp_ConfigRemove(same);
  }
  UdpRulePtr rule = NewRule<_CONNSVC_DATA_UDP_CONFIG>(mode, id, *param, device);
  if (!rule) return kNoMemory;
  out = rule;
  return kSuccess;
}

void Connsvc_Data_Tcp_ConfigAdd(const TcpRulePtr& rule) {
  if (!rule) return;
  std::lock_guard<std::mutex> lock(rule->device->tcpRulesLock);
  rule->device->tcpRules.push_back(rule);
}

void Connsvc_Data_Udp_ConfigAdd(const UdpRulePtr& rule) {
  if (!rule) return;
  std::lock_guard<std::mutex> lock(rule->device->udpRulesLock);
  rule->device->udpRules.push_back(rule);
}

TcpRulePtr Connsvc_Data_Tcp_ConfigFind(const UsbDevicePtr& device, const ConnConnectionParam& param) {
  if (!device) return nullptr;
  return FindIn<_CONNSVC_DATA_TCP_CONFIG>(device->tcpRulesLock, device->tcpRules,
                                          [&](const auto& r) { return SameRule(r.param, param); });
}

UdpRulePtr Connsvc_Data_Udp_ConfigFind(const UsbDevicePtr& device, const ConnConnectionParam& param) {
  if (!device) return nullptr;
  return FindIn<_CONNSVC_DATA_UDP_CONFIG>(device->udpRulesLock, device->udpRules,
                                          [&](const auto& r) { return SameRule(r.param, param); });
}

TcpRulePtr Connsvc_Data_Tcp_ConfigFindById(const UsbDevicePtr& device, uint16_t id) {
  if (!device) return nullptr;
  return FindIn<_CONNSVC_DATA_TCP_CONFIG>(device->tcpRulesLock, device->tcpRules,
                                          [&](const auto& r) { return r.id == id; });
}

UdpRulePtr Connsvc_Data_Udp_ConfigFindById(const UsbDevicePtr& device, uint16_t id) {
  if (!device) return nullptr;
  return FindIn<_CONNSVC_DATA_UDP_CONFIG>(device->udpRulesLock, device->udpRules,
                                          [&](const auto& r) { return r.id == id; });
}

bool Connsvc_Data_Tcp_ConfigConflicts(const UsbDevicePtr& device, const ConnConnectionParam& param) {
  return device &&
         FindIn<_CONNSVC_DATA_TCP_CONFIG>(device->tcpRulesLock, device->tcpRules, [&](const auto& r) {
           return SamePort(r.param, param) && r.param.operation.get() != param.operation.get();
         });
}

bool Connsvc_Data_Udp_ConfigConflicts(const UsbDevicePtr& device, const ConnConnectionParam& param) {
  return device &&
         FindIn<_CONNSVC_DATA_UDP_CONFIG>(device->udpRulesLock, device->udpRules, [&](const auto& r) {
           return SamePort(r.param, param) && r.param.operation.get() != param.operation.get();
         });
}

void Connsvc_Data_Tcp_ConfigRemove(const TcpRulePtr& rule) {
  if (!rule || !rule->device) return;
  RemoveFrom(rule->device->tcpRules, rule);
  std::lock_guard<std::mutex> lock(rule->connectionsLock);
  while (!rule->connections.empty()) {
    TcpConnectionPtr c = rule->connections.front();
    c->state = _CONNSVC_DATA_TCP_CONNECTION::StateClosing;
    Connsvc_Data_Tcp_ConnectionRelease(c);
    rule->connections.erase(rule->connections.begin());
  }
}

void Connsvc_Data_Udp_ConfigRemove(const UdpRulePtr& rule) {
  if (!rule || !rule->device) return;
  RemoveFrom(rule->device->udpRules, rule);
  std::lock_guard<std::mutex> lock(rule->connectionsLock);
  while (!rule->connections.empty()) {
    Connsvc_Data_Udp_ConnectionRelease(rule->connections.front());
    rule->connections.erase(rule->connections.begin());
  }
}

void Connsvc_Data_Tcp_ConfigClose(const UsbDevicePtr& device, uint16_t id) {
  TcpRulePtr rule = Connsvc_Data_Tcp_ConfigFindById(device, id);
  if (!rule) {
    CONN_TRACE(kCategory, 1, L"no TCP rule %u to close", id);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(device->tcpRulesLock);
    Connsvc_Data_Tcp_ConfigRemove(rule);
  }
  Connsvc_Data_Tcp_ConfigRelease(rule);
}

void Connsvc_Data_Udp_ConfigClose(const UsbDevicePtr& device, uint16_t id) {
  UdpRulePtr rule = Connsvc_Data_Udp_ConfigFindById(device, id);
  if (!rule) {
    CONN_TRACE(kCategory, 1, L"no UDP rule %u to close", id);
    return;
  }
  std::lock_guard<std::mutex> lock(device->udpRulesLock);
  Connsvc_Data_Udp_ConfigRemove(rule);
}

void Connsvc_Data_Tcp_ConfigRelease(const TcpRulePtr& rule) {
  if (!rule || !rule->acceptor) return;
  // The acceptor's pending accept ends with an error on the I/O thread, which accepts no more.
  asio::dispatch(Connsvc_Data_IoContext(), [acceptor = rule->acceptor] {
    boost::system::error_code ignored;
    acceptor->close(ignored);
  });
}

void Connsvc_Data_CloseAllRules(const UsbDevicePtr& device) {
  std::vector<TcpRulePtr> tcp;
  {
    std::lock_guard<std::mutex> lock(device->tcpRulesLock);
    while (!device->tcpRules.empty()) {
      tcp.push_back(device->tcpRules.front());
      Connsvc_Data_Tcp_ConfigRemove(tcp.back());
    }
  }
  for (const auto& rule : tcp) Connsvc_Data_Tcp_ConfigRelease(rule);
  std::lock_guard<std::mutex> lock(device->udpRulesLock);
  while (!device->udpRules.empty()) {
    // A reference into the table would move with the table's elements as the rule leaves it.
    const UdpRulePtr rule = device->udpRules.front();
    Connsvc_Data_Udp_ConfigRemove(rule);
  }
}
