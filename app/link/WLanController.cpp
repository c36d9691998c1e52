#include "app/link/WLanController.h"

#include <arpa/inet.h>

#include <thread>

#include "app/link/DeviceConstants.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/net/Net.h"
#include "platform/text/Convert.h"

namespace {

constexpr DWORD kInterfacePauseMs = 500;
constexpr DWORD kMatchRoundPauseMs = 500;
constexpr DWORD kRequestPauseMs = 100;
constexpr wchar_t kEventJoin[] = L"EVT_NODE_JOIN";
constexpr wchar_t kEventLeave[] = L"EVT_NODE_LEAVE";
constexpr wchar_t kConnRequest[] = L"KELDAONPC_CONN_REQ";
constexpr wchar_t kConnOk[] = L"KELDAONPC_CONN_RESP_OK";
constexpr wchar_t kConnFail[] = L"KELDAONPC_CONN_RESP_FAIL";

std::mutex gInstanceLock;
std::unique_ptr<WLanController> gInstance;

// Host names, hardware and network addresses show only in a private log.
std::wstring Private(const CString& text) {
  return SUtil::IsAvailablePrivateLog() ? std::wstring(text.GetString()) : std::wstring(L"********");
}

CString Text(const std::string& utf8) { return CString(win::Utf8ToWide(utf8).c_str()); }
std::string Utf8(const CString& text) { return win::WideToUtf8(text.GetString()); }

std::string MacText(const BYTE* address, UINT length) {
  BYTE b[6] = {};
  for (UINT i = 0; i < 6 && i < length; ++i) b[i] = address[i];
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

std::vector<std::string> Dotted(const std::string& address) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = address.find('.', from);
    parts.push_back(address.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

size_t CountSeparators(const std::string& bytes) {
  size_t n = 0;
  for (size_t at = bytes.find("/&%"); at != std::string::npos; at = bytes.find("/&%", at + 3)) ++n;
  return n;
}

}  // namespace

WLanController* WLanController::GetInstance() {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  if (!gInstance) gInstance = std::make_unique<WLanController>(DiscoverySettings::FromSettings());
  return gInstance.get();
}

void WLanController::Finalize() {
  _Log(1, L"WLanController::Finalize", __LINE__, L"[WLANAUTOCON] WLanController finalize (+)");
  std::unique_ptr<WLanController> gone;
  {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    gone = std::move(gInstance);
  }
}

WLanController::WLanController(DiscoverySettings settings, std::shared_ptr<win::Clock> clock)
    : _settings(std::move(settings)),
      _clock(std::move(clock)),
      _cipher(_settings.keySeed, _settings.aes256Key),
      _sendSocket(this, false),
      _receiveSocket(this, true),
      _tcpClient(this, false),
      _tcpServer(this, true),
      _broadcastTimer(this, _clock),
      _refreshTimer(this, _clock),
      _clientConnectedEvent(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      _connectionMode(g_connectionModeManual) {
  _Log(1, L"WLanController::WLanController", __LINE__, L"[WLANAUTOCON] WLanController constructor (+)");
}

WLanController::~WLanController() {
  _Log(1, L"WLanController::~WLanController", __LINE__, L"[WLANAUTOCON] WLanController destructor (+)");
  _broadcastTimer.Stop();
  _refreshTimer.Stop();
  {
    std::lock_guard<std::mutex> lock(_stopLock);
    _sendSocket.CloseSocket();
    _receiveSocket.CloseSocket();
    _tcpClient.closeSocket();
    _tcpServer.closeSocket();
  }
  win::CloseHandle(_clientConnectedEvent);
}

bool WLanController::IsChannel(const CString& channel) const { return channel == _settings.channel; }

bool WLanController::IsSecuredChannel(const CString& channel) const {
  return channel == CString(_settings.channel) + L".SECURED";
}

CString WLanController::PendingDeviceId() {
  std::lock_guard<std::mutex> lock(_textLock);
  return _pendingDeviceId;
}

void WLanController::SetPendingDeviceId(const CString& id) {
  std::lock_guard<std::mutex> lock(_textLock);
  _pendingDeviceId = id;
}

void WLanController::ClearPendingDevice() { SetPendingDeviceId(L""); }

void WLanController::SetConnectionMode(const CString& mode) {
  std::lock_guard<std::mutex> lock(_textLock);
  _connectionMode = mode;
}

void WLanController::StartDiscoveryNetwork() {
  _Log(1, L"WLanController::StartDiscoveryNetwork", __LINE__,
       L"[WLANAUTOCON] StartDiscoveryNetwork  _curStatus: %d (+)", _curStatus.load());
  if (_curStatus == STATUS_STARTED) {
    _Log(1, L"WLanController::StartDiscoveryNetwork", __LINE__,
         L"[WLANAUTOCON] Discovery already started, no need to start over again");
    return;
  }
  _curStatus = STATUS_STARTED;
  ClearPendingDevice();
  {
    // A join while discovery runs starts it over on fresh sockets.
    std::lock_guard<std::mutex> lock(_stopLock);
    if (_tcpStarted.exchange(0)) {
      _tcpClient.closeSocket();
      _tcpServer.closeSocket();
    }
  }
  {
    std::lock_guard<std::mutex> lock(_initLock);
    _receiveSocket.CreateSocket(_settings.receivePort);
    _sendSocket.CreateSocket(0);
    _receiveSocket.WaitCreated();
    _sendSocket.WaitCreated();
    _udpStarted = 1;
    _tcpServer.connectSocket(nullptr, _settings.pcHandshakePort);
    _tcpStarted = 1;
  }
  _refreshTimer.Start(_settings.joinPeriodMs);
  _broadcastTimer.Start(_settings.joinPeriodMs);
  _discoveryStopped = 0;
  UDP_BroadCastMessage(0);
  _Log(1, L"WLanController::StartDiscoveryNetwork", __LINE__, L"[WLANAUTOCON] StartDiscoveryNetwork (-)");
}

void WLanController::StopDiscovery() {
  _Log(1, L"WLanController::StopDiscovery", __LINE__, L"[WLANAUTOCON] StopDiscovery (+)");
  if (_curStatus == STATUS_STOPPED) {
    _Log(1, L"WLanController::StopDiscovery", __LINE__, L"[WLANAUTOCON] Discovery already stopped");
    return;
  }
  _curStatus = STATUS_STOPPED;
  UDP_BroadCastMessage(1);
  _discoveryStopped = 1;
  _broadcastTimer.Stop();
  _refreshTimer.Stop();
  ClearNodelist();
  std::lock_guard<std::mutex> lock(_stopLock);
  if (_udpStarted.exchange(0)) {
    _sendSocket.CloseSocket();
    _receiveSocket.CloseSocket();
  }
  if (_tcpStarted.exchange(0)) {
    _tcpClient.closeSocket();
    _tcpServer.closeSocket();
  }
  _Log(1, L"WLanController::StopDiscovery", __LINE__, L"[WLANAUTOCON] StopDiscovery (-)");
}

void WLanController::WLanJoin() {
  _Log(1, L"WLanController::WLanJoin", __LINE__, L"[WLANAUTOCON] WLanJoin");
  _discoveryStopped = 0;
  _curStatus = STATUS_JOIN;
  StartDiscoveryNetwork();
}

void WLanController::WLanLeave() {
  _Log(1, L"WLanController::WLanLeave", __LINE__, L"[WLANAUTOCON]");
  _curStatus = STATUS_LEAVE;
  _discoveryStopped = 1;
  StopDiscovery();
}

void WLanController::StartRefreshTimer() { _refreshTimer.Start(_settings.refreshPeriodMs); }

void WLanController::StopRefreshTimer() { _refreshTimer.Stop(); }

void WLanController::OnTimer(DiscoveryTimer* timer) {
  if (_curStatus != STATUS_STOPPED && timer == &_broadcastTimer) UDP_BroadCastMessage(0);
}

WLanController::Interfaces WLanController::ReadInterfaces() {
  Interfaces out;
  out.hostName = SUtil::GetHostName();
  ULONG size = 648;
  std::vector<char> buffer(size);
  ULONG r = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (r == win::ERROR_BUFFER_OVERFLOW) {
    buffer.assign(size, 0);
    r = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (r != 0) return out;
  for (auto* a = reinterpret_cast<const win::IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
    if (a->Type != win::MIB_IF_TYPE_ETHERNET && a->Type != win::IF_TYPE_IEEE80211) continue;
    const std::string ip = a->IpAddressList.IpAddress.String;
    if (ip == "0.0.0.0") continue;
    in_addr address{}, mask{};
    inet_pton(AF_INET, ip.c_str(), &address);
    inet_pton(AF_INET, a->IpAddressList.IpMask.String, &mask);
    in_addr broadcast{};
    broadcast.s_addr = ~mask.s_addr | address.s_addr;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &broadcast, text, sizeof text);
    out.ip.push_back(ip);
    out.broadcast.push_back(text);
    out.mac.push_back(MacText(a->Address, a->AddressLength));
  }
  return out;
}

void WLanController::RefreshInterfaceList() {
  Interfaces fresh = ReadInterfaces();
  std::lock_guard<std::mutex> lock(_interfaceLock);
  _interfaces = std::move(fresh);
}

void WLanController::GetLocalIpList(std::vector<std::string>& addresses) { addresses = ReadInterfaces().ip; }

CString WLanController::GetCurrentInterfaceIP(const CString& phoneAddress) {
  _Log(1, L"WLanController::GetCurrentInterfaceIP", __LINE__, L"[WLANAUTOCON] In IP : %s",
       Private(phoneAddress).c_str());
  const std::vector<std::string> phone = Dotted(Utf8(phoneAddress));
  for (int round = 0; round < 3; ++round) {
    if (round) std::this_thread::sleep_for(std::chrono::milliseconds(kMatchRoundPauseMs));
    RefreshInterfaceList();
    std::lock_guard<std::mutex> lock(_interfaceLock);
    for (const std::string& local : _interfaces.ip) {
      const std::vector<std::string> parts = Dotted(local);
      if (parts.size() == 4 && phone.size() == 4 &&
          std::equal(parts.begin(), parts.begin() + 3, phone.begin()))
        return Text(local);
    }
  }
  return L"";
}

CString WLanController::GetMacAddress(const CString& localAddress) {
  RefreshInterfaceList();
  std::lock_guard<std::mutex> lock(_interfaceLock);
  const std::string local = Utf8(localAddress);
  for (size_t i = 0; !local.empty() && i < _interfaces.ip.size(); ++i)
    if (_interfaces.ip[i] == local) return Text(_interfaces.mac[i]);
  return L"UNKNOWN";
}

CString WLanController::GetAcceptedInterfaceIP(WLanTcpSocket* socket) { return Text(socket->LocalIpText()); }

void WLanController::UDP_BroadCastMessage(int type) {
  const unsigned count = _broadcastCount++ % 100;
  if (count == 0)
    _Log(1, L"WLanController::UDP_BroadCastMessage", __LINE__, L"[WLANAUTOCON] UDP_BroadCastMessage (+)");
  if ((type != 0 && type != 1) || _discoveryStopped) return;
  RefreshInterfaceList();
  Interfaces list;
  {
    std::lock_guard<std::mutex> lock(_interfaceLock);
    list = _interfaces;
  }
  if (count == 0)
    _Log(1, L"WLanController::UDP_BroadCastMessage", __LINE__, L"Number Interface  %d", int(list.ip.size()));
  for (size_t i = 0; i < list.ip.size(); ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(kInterfacePauseMs));
    _sendSocket.SetDestination(list.broadcast[i], _settings.broadcastPort);
    const std::vector<CString> fields = {_settings.channel,
                                         type == 0 ? kEventJoin : kEventLeave,
                                         Text(list.mac[i]),
                                         list.hostName,
                                         Text(list.ip[i]),
                                         CString(std::to_wstring(_settings.receivePort).c_str()),
                                         g_productVersion,
                                         L"Windows",
                                         L"PC"};
    const std::string datagram = _cipher.EncryptRecord(Text(JoinFields(fields)));
    const int sent = datagram.empty() ? -1 : _sendSocket.SendData(datagram.data(), int(datagram.size()));
    if (count == 0)
      _Log(1, L"WLanController::UDP_BroadCastMessage", __LINE__,
           L"[WLANAUTOCON] UDP_BroadCastMessage send %d data ******encrypt*******", sent);
  }
}

void WLanController::UDP_ReceiveData(WLanUdpSocket*, const char* data, int length) {
  if (_discoveryStopped || length <= 0) return;
  std::vector<CString> fields = SplitFields(_cipher.DecryptDatagram(std::string(data, size_t(length))));
  // The space padding and what follows the last terminator are no fields: a short record's
  // missing fields read as "UNKNOWN", not as spaces.
  while (!fields.empty() && CString(fields.back()).Trim(L' ').IsEmpty()) fields.pop_back();
  if (fields.empty() || FieldAt(fields, 8) == L"PC" || !IsChannel(fields[0])) return;
  const CString event = FieldAt(fields, 1);
  const CString id = FieldAt(fields, 2);
  IDeviceMainEventDelegate* delegate = _eventDelegate;
  if (event == kEventJoin) {
    {
      std::lock_guard<std::mutex> lock(_nodeLock);
      for (const NodeInfo& n : _nodes)
        if (n.nodeId == id) {
          _Log(1, L"WLanController::UDP_ReceiveData", __LINE__,
               L"[WLANAUTOCON] UDP_ReceiveData Device existed ");
          return;
        }
      if (_nodes.size() >= kMaxNodes) {
        _Log(1, L"WLanController::UDP_ReceiveData", __LINE__, L"[WLANAUTOCON] node list full (%d)",
             int(kMaxNodes));
        return;
      }
      _nodes.push_back({id, id, FieldAt(fields, 3), fields[0]});
    }
    auto device = std::make_unique<_devInfo>();
    device->kind = 4;
    device->deviceId = id;
    device->ipAddress = FieldAt(fields, 4);
    device->deviceName = FieldAt(fields, 3);
    device->localIpAddress = GetCurrentInterfaceIP(device->ipAddress);
    device->deviceType = FieldAt(fields, 8);
    device->channel = fields[0];
    _Log(1, L"WLanController::UDP_ReceiveData", __LINE__, L"[WLANAUTOCON] UDP_ReceiveData add new device");
    if (delegate) delegate->WifiDeviceAdded(std::move(device));
  } else if (event == kEventLeave) {
    const CString pending = PendingDeviceId();
    std::vector<CString> removed;
    {
      std::lock_guard<std::mutex> lock(_nodeLock);
      for (size_t i = _nodes.size(); i-- > 0;) {
        if (_nodes[i].nodeId != id) continue;
        // The phone being connected stays.
        if (!pending.IsEmpty() && pending == _nodes[i].nodeId) return;
        removed.push_back(_nodes[i].nodeId);
        _nodes.erase(_nodes.begin() + long(i));
      }
    }
    for (const CString& r : removed)
      if (delegate) delegate->WifiDeviceRemoved(r);
  }
}

void WLanController::ClearNodelist() {
  const CString pending = PendingDeviceId();
  std::vector<CString> removed;
  {
    std::lock_guard<std::mutex> lock(_nodeLock);
    _Log(1, L"WLanController::ClearNodelist", __LINE__, L"[WLANAUTOCON] ClearNodelist count: %d (+)",
         int(_nodes.size()));
    for (size_t i = _nodes.size(); i-- > 0;)
      if (!_nodes[i].nodeId.IsEmpty() && !(!pending.IsEmpty() && pending == _nodes[i].nodeId))
        removed.push_back(_nodes[i].nodeId);
    _nodes.clear();
  }
  IDeviceMainEventDelegate* delegate = _eventDelegate;
  for (const CString& r : removed)
    if (delegate) delegate->WifiDeviceRemoved(r);
}

size_t WLanController::NodeCount() {
  std::lock_guard<std::mutex> lock(_nodeLock);
  return _nodes.size();
}

int WLanController::SendRequestforAccept(const _devInfo& device) {
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _peerIp = device.ipAddress;
  }
  win::ResetEvent(_clientConnectedEvent);
  _tcpClient.connectSocket(Utf8(device.ipAddress).c_str(), _settings.phoneHandshakePort);
  SetPendingDeviceId(device.deviceId);
  const DWORD r = win::WaitForSingleObject(_clientConnectedEvent, _settings.responseWaitMs);
  if (r != win::WAIT_OBJECT_0) {
    if (r != win::WAIT_TIMEOUT)
      _Log(1, L"WLanController::SendRequestforAccept", __LINE__,
           L"[WLANAUTOCON] SendRequestforAccept WaitForSingleObject fail");
    return 0;
  }
  if (!_clientConnected) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(kRequestPauseMs));
  const CString local = GetAcceptedInterfaceIP(&_tcpClient);
  const CString mac = GetMacAddress(local);
  const std::vector<CString> fields = {
      device.channel, kConnRequest, mac,    SUtil::GetHostName(), local, L"51009", g_productVersion,
      L"Windows",     L"PC",        L"None"};
  const std::string bytes = JoinFields(fields);
  const int sent = _tcpClient.sendSocket(bytes.data(), int(bytes.size()));
  if (sent < 0)
    _Log(1, L"WLanController::SendRequestforAccept", __LINE__, L"[WLANAUTOCON] [ERROR] Send Failed");
  return 0;
}

void WLanController::SendResponse(const _devInfo& device, bool ok) {
  if (!_serverConnected) return;
  SetPendingDeviceId(ok ? device.deviceId : device.ipAddress);
  CString local = GetAcceptedInterfaceIP(&_tcpServer);
  CString mac = GetMacAddress(local);
  if (IsSecuredChannel(device.channel)) {
    mac = _cipher.EncryptSpecificString(mac);
    local = _cipher.EncryptSpecificString(local);
  }
  CString mode;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    mode = _connectionMode;
  }
  const std::vector<CString> fields = {device.channel,
                                       ok ? kConnOk : kConnFail,
                                       mac,
                                       SUtil::GetHostName(),
                                       local,
                                       L"51009",
                                       g_productVersion,
                                       L"Windows",
                                       L"PC",
                                       mode};
  const std::string bytes = JoinFields(fields);
  if (_tcpServer.sendToClient(bytes.data(), int(bytes.size())) < 0)
    _Log(1, L"WLanController::SendResponse", __LINE__, L"[WLANAUTOCON] [ERROR] Send Failed");
}

void WLanController::SendRespOK(const _devInfo& device) {
  _Log(1, L"WLanController::SendRespOK", __LINE__, L"[WLANAUTOCON] SendRespOK (+)");
  SendResponse(device, true);
}

void WLanController::SendRespFail(const _devInfo& device) {
  _Log(1, L"WLanController::SendRespFail", __LINE__, L"[WLANAUTOCON] SendRespFail (+)");
  SendResponse(device, false);
}

void WLanController::TCP_Connected(WLanTcpSocket* socket) {
  if (socket == &_tcpClient) {
    _clientConnected = 1;
    win::SetEvent(_clientConnectedEvent);
    _Log(1, L"WLanController::TCP_Connected", __LINE__, L"[WLANAUTOCON] TCP client connected");
  } else {
    _serverConnected = 1;
    _Log(1, L"WLanController::TCP_Connected", __LINE__, L"[WLANAUTOCON] TCP Server connected");
  }
}

void WLanController::TCP_ConnectFailed(WLanTcpSocket* socket) {
  (socket == &_tcpClient ? _clientConnected : _serverConnected) = 0;
}

void WLanController::TCP_Disconnected(WLanTcpSocket* socket) {
  (socket == &_tcpClient ? _clientConnected : _serverConnected) = 0;
  std::lock_guard<std::mutex> lock(_gatherLock);
  (socket == &_tcpClient ? _clientGathering : _serverGathering) = {};
}

void WLanController::TCP_ReceiveData(WLanTcpSocket* socket, const char* data, int length) {
  if (socket != &_tcpClient && socket != &_tcpServer) return;
  // A message may come in pieces: it is whole at its tenth separator. More than 4096 bytes, or
  // pieces spread over more than 2 s, are not a message.
  std::string message;
  {
    std::lock_guard<std::mutex> lock(_gatherLock);
    Gathering& g = socket == &_tcpClient ? _clientGathering : _serverGathering;
    const uint64_t now = _clock ? _clock->TickMs() : win::GetTickCount64();
    if (!g.bytes.empty() && now - g.startedMs > uint64_t(kHandshakeGatherLimit.count())) g = {};
    if (g.bytes.empty()) g.startedMs = now;
    g.bytes.append(data, size_t(std::max(length, 0)));
    if (g.bytes.size() > kMaxHandshakeBytes) {
      g = {};
      return;
    }
    if (CountSeparators(g.bytes) < kHandshakeFields) return;
    message = std::move(g.bytes);
    g = {};
  }
  const std::vector<CString> fields = SplitFields(Text(message));
  if (fields.empty()) return;
  if (socket == &_tcpServer)
    HandleServerRequest(fields, false);
  else
    HandleClientAnswer(fields);
}

void WLanController::HandleServerRequest(const std::vector<CString>& fields, bool again) {
  const bool secured = IsSecuredChannel(fields[0]);
  if ((!IsChannel(fields[0]) && !secured) || FieldAt(fields, 1) != kConnRequest) return;
  auto device = std::make_unique<_devInfo>();
  device->kind = 4;
  device->deviceId = secured
                         ? _cipher.DecryptSpecificString(FieldAt(fields, 2), DiscoveryCipher::kKindMacAddress)
                         : FieldAt(fields, 2);
  // The phone is where the connection came from, whatever its field 4 says.
  device->ipAddress = Text(_tcpServer.PeerIpText());
  device->deviceName = FieldAt(fields, 3);
  device->channel = fields[0];
  device->localIpAddress = GetAcceptedInterfaceIP(&_tcpServer);
  device->deviceType = FieldAt(fields, 8);
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _peerIp = device->ipAddress;
  }
  IDeviceMainEventDelegate* delegate = _eventDelegate;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(_nodeLock);
    for (const NodeInfo& n : _nodes) known = known || n.nodeId == device->deviceId;
    if (!known) {
      if (_nodes.size() >= kMaxNodes || again) return;
      _nodes.push_back({device->deviceId, device->deviceId, device->deviceName, device->channel});
    }
  }
  if (known) {
    _Log(1, L"WLanController::TCP_ReceiveData", __LINE__,
         L"[WLANAUTOCON] TCP_ReceiveData CheckAllowedDeviceList");
    if (delegate) delegate->CheckAllowedDeviceList(std::move(device));
    return;
  }
  if (delegate) delegate->WifiDeviceAdded(std::move(device));
  std::this_thread::sleep_for(std::chrono::milliseconds(kRequestPauseMs));
  HandleServerRequest(fields, true);
}

void WLanController::HandleClientAnswer(const std::vector<CString>& fields) {
  if (!IsChannel(fields[0])) return;
  auto device = std::make_unique<_devInfo>();
  device->kind = 4;
  device->deviceId = FieldAt(fields, 2);
  {
    std::lock_guard<std::mutex> lock(_textLock);
    device->ipAddress = _peerIp;
  }
  device->deviceName = FieldAt(fields, 3);
  device->channel = fields[0];
  SetPendingDeviceId(device->deviceId);
  IDeviceMainEventDelegate* delegate = _eventDelegate;
  const CString answer = FieldAt(fields, 1);
  if (answer == kConnOk) {
    const CString local = GetAcceptedInterfaceIP(&_tcpClient);
    {
      std::lock_guard<std::mutex> lock(_textLock);
      _acceptedLocalIp = local;
    }
    device->localIpAddress = local;
    _Log(1, L"WLanController::TCP_ReceiveData", __LINE__,
         L"[WLANAUTOCON]  TCP_ReceiveData WifiDeviceAcceptRespOK");
    if (delegate) delegate->WifiDeviceAcceptRespOK(std::move(device));
  } else if (answer == kConnFail) {
    _Log(1, L"WLanController::TCP_ReceiveData", __LINE__,
         L"[WLANAUTOCON] TCP_ReceiveData WifiDeviceAcceptRespFail");
    if (delegate) delegate->WifiDeviceAcceptRespFail(std::move(device));
  }
}
