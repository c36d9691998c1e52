#include "app/screen/CInterDevicesCommand.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "app/link/SCryptoPPManager.h"
#include "corvex/Log.h"
#include "corvex/SCryptoPPOperator.h"
#include "corvex/SUtil.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/Net.h"
#include "platform/sync/TimerQueue.h"
#include "platform/text/Convert.h"

namespace {

constexpr wchar_t kDefaultMac[] = L"00:00:00:00:00:00";
constexpr ULONG kAdapterBufferBytes = 41472;

std::wstring MacText(const BYTE* b) {
  wchar_t text[18];
  std::swprintf(text, 18, L"%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

// The PC's own address on the route to the phone, as the kernel would pick it for a
// connection there; nothing is sent. Empty when there is no route.
std::wstring LocalAddressToward(const std::wstring& phone, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port > 0 && port < 65536 ? port : 9));
  if (::inet_pton(AF_INET, win::WideToUtf8(phone).c_str(), &to.sin_addr) != 1) return {};
  win::base::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return {};
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return {};
  return win::Utf8ToWide(text);
}

std::string LengthPrefix(size_t length) { return {char((length >> 8) & 0xFF), char(length & 0xFF)}; }

bool IsListChar(wchar_t c) { return c == L'/' || c == L'&' || c == L'%'; }

std::wstring StripEnds(std::wstring text, bool (*strip)(wchar_t)) {
  size_t begin = 0, end = text.size();
  while (begin < end && strip(text[begin])) ++begin;
  while (end > begin && strip(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

struct CInterDevicesCommand::ConnectParam {
  std::wstring address;
  int phonePort = 0;
  int serverPort = 0;
  std::wstring type;
  std::wstring net;
};

// Hears the client connection socket's connect attempts, so that the connect thread knows at
// once how an attempt ended.
class CInterDevicesCommand::ClientConnWatch : public IMorvaneKeldaSocketEventListener {
 public:
  explicit ClientConnWatch(CInterDevicesCommand* owner) : _owner(owner) {}
  void onConnected(int, const wchar_t*) override { Count(_connected); }
  void onConnectFailed(int, const wchar_t*) override { Count(_failed); }
  void onLog(CString text) override { _owner->onLog(text); }

  std::pair<uint64_t, uint64_t> Snapshot() {
    std::lock_guard<std::mutex> lock(_lock);
    return {_connected, _failed};
  }
  // True when an attempt after the snapshot connected; false when one failed, at the
  // deadline, or when the channel stops.
  bool WaitConnected(std::pair<uint64_t, uint64_t> before, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait_for(lock, limit, [&] {
      return _connected != before.first || _failed != before.second || _owner->_stopping;
    });
    return _connected != before.first;
  }
  void Wake() {
    std::lock_guard<std::mutex> lock(_lock);
    _changed.notify_all();
  }

 private:
  void Count(uint64_t& counter) {
    std::lock_guard<std::mutex> lock(_lock);
    ++counter;
    _changed.notify_all();
  }

  CInterDevicesCommand* const _owner;
  std::mutex _lock;
  std::condition_variable _changed;
  uint64_t _connected = 0;  // under _lock
  uint64_t _failed = 0;     // under _lock
};

// --- Construction ---------------------------------------------------------------------------

CInterDevicesCommand::CInterDevicesCommand(IdcSettings settings)
    : _settings(settings), _clientConnWatch(std::make_unique<ClientConnWatch>(this)) {
  _Log(1, L"CInterDevicesCommand::CInterDevicesCommand", __LINE__,
       L"[CInterDevicesCommand::CInterDevicesCommand][MorvaneKelda IDC] ###### Creating IDC ######");
  win::InitializeCriticalSection(&_sendLock);
  _idcClient.SetEventDelegate(this);
  _server.SetListener(this);
  _server.SetIdcOwner(this);
  _clientConn.SetListener(_clientConnWatch.get());
  _clientConn.SetIdcOwner(this);
  SetIDCReceiveCallback(&CInterDevicesCommand::_OnReceiveClientConn);
  SetIDCConnectionState(IDC_DISCONNECTED);
}

CInterDevicesCommand::~CInterDevicesCommand() {
  _Log(1, L"CInterDevicesCommand::~CInterDevicesCommand", __LINE__,
       L"[CInterDevicesCommand::~CInterDevicesCommand][MorvaneKelda IDC] ###### Destroying IDC ######");
  WakeWaitsToStop();
  StopTimer();
  StopFileShare();
  _clientConn.Disconnect();
  if (_connectThread.joinable()) _connectThread.join();
  _server.Destroy();
  _clientConn.Destroy();
  std::vector<std::thread> listeners, drags;
  {
    std::lock_guard<std::mutex> lock(_threadLock);
    listeners.swap(_listenThreads);
    drags.swap(_dragThreads);
  }
  for (std::thread& t : listeners) t.join();
  for (std::thread& t : drags) t.join();
  _idcClient.Stop();
  win::DeleteCriticalSection(&_sendLock);
}

void CInterDevicesCommand::SetWindowNotifier(IdcWindowNotifier notifier) {
  std::lock_guard<std::mutex> lock(_notifierLock);
  _notifier = std::move(notifier);
}

void CInterDevicesCommand::SetIDCConnectionState(IdcConnectionState state) {
  static constexpr const wchar_t* kTexts[] = {
      L"[CInterDevicesCommand::SetIDCConnectionState][MorvaneKelda IDC] > IDC_CONNECTING",
      L"[CInterDevicesCommand::SetIDCConnectionState][MorvaneKelda IDC] > IDC_CONNECTING",
      L"[CInterDevicesCommand::SetIDCConnectionState][MorvaneKelda IDC] > IDC_DISCONNECTING",
      L"[CInterDevicesCommand::SetIDCConnectionState][MorvaneKelda IDC] > IDC_DISCONNECTED",
  };
  _state = state;
  _Log(1, L"CInterDevicesCommand::SetIDCConnectionState", __LINE__, L"%s", kTexts[state]);
}

// --- Commands -------------------------------------------------------------------------------

std::string CInterDevicesCommand::ToUtf8(const std::wstring& text) { return win::WideToUtf8(text); }

std::wstring CInterDevicesCommand::FromUtf8(const std::string& text) { return win::Utf8ToWide(text); }

int CInterDevicesCommand::GetIndex(const std::wstring& word, const wchar_t* const* table, int count) {
  for (int i = 0; i < count; ++i)
    if (word == table[i]) return i;
  _Log(1, L"CInterDevicesCommand::GetIndex", __LINE__, L"[%s] Unknown String: %s", L"CInterDevicesCommand::GetIndex",
       word.c_str());
  return count;
}

void CInterDevicesCommand::MakeCommand(std::wstring& out, int mainCmd, int subCmd, int cmdType,
                                       const std::wstring& param) {
  // One atomic step: senders on several threads never share a number.
  int sequence = _sequence.load();
  while (!_sequence.compare_exchange_weak(sequence, sequence >= 999 ? 1 : sequence + 1)) {
  }
  const size_t bytes = ToUtf8(param).size();
  wchar_t length[24];
  std::swprintf(length, 24, L"%02d", int(bytes));
  out = L"  ";
  out += length;
  out += L" " + std::to_wstring(sequence) + L" " + IdcMainCmdString[mainCmd] + L" " + IdcSubCmdString[subCmd] +
         L" " + IdcCmdTypeString[cmdType];
  if (bytes > 0) out += L" " + param;
}

std::wstring CInterDevicesCommand::JoinParameterList(const std::vector<std::wstring>& items) {
  std::wstring joined;
  for (const std::wstring& item : items) joined += item + L"/&%";
  return StripEnds(std::move(joined), IsListChar);
}

void CInterDevicesCommand::MakeCommandFromList(std::wstring& out, int mainCmd, int subCmd, int cmdType,
                                               const std::vector<std::wstring>& items) {
  MakeCommand(out, mainCmd, subCmd, cmdType, JoinParameterList(items));
}

bool CInterDevicesCommand::IsClearPayload(std::string_view payload) {
  for (int i = 0; i < 2; ++i) {
    const size_t blank = payload.find(' ');
    if (blank == std::string_view::npos) return false;
    payload.remove_prefix(blank + 1);
  }
  return payload.substr(0, payload.find(' ')) == "ALIVE";
}

std::string CInterDevicesCommand::FrameCommand(const std::wstring& command, bool* encrypted) {
  const std::string text = ToUtf8(command);
  // The two leading blanks only hold the place of the length.
  const std::string payload = text.size() >= 2 ? text.substr(2) : std::string();
  const bool clear = IsClearPayload(payload);
  if (encrypted) *encrypted = !clear;
  std::string body;
  if (clear) {
    body = payload;
  } else {
    const std::string cipher = SCryptoPPOperator::GetInstance().AESEnc(
        reinterpret_cast<const CryptoPP::byte*>(payload.data()), payload.size());
    if (cipher.empty()) return {};
    body = SCryptoPPManager::Base64Encode(cipher);
  }
  if (body.size() > MorvaneKeldaIDCSocket::kMaxPayloadLength) return {};
  return LengthPrefix(body.size()) + body;
}

// --- Start and connect ----------------------------------------------------------------------

bool CInterDevicesCommand::Start(const std::wstring& address, int phonePort, const std::wstring& type,
                                 const std::wstring& net, int serverPort) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::Start";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] ###### START IDC CONNECTION ######", kFn);
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s][MorvaneKelda IDC] IP=%s, Port=%d, Type=%s, Net=%s", kFn,
       address.c_str(), phonePort, type.c_str(), net.c_str());
  if (_state != IDC_DISCONNECTED) {
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] <-- IDC state is not disconnected %d", kFn, int(_state.load()));
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] ###### IDC Connection ERROR ######", kFn);
    Stop();
    std::this_thread::sleep_for(_settings.restartPause);
  }
  const bool mainChannel = serverPort == _settings.mainServerPort;
  // The CONNECT request carries the PC's identity and may not go out in clear: without the
  // session key the device logic tries again later.
  if (mainChannel && !SCryptoPPOperator::GetInstance().HasSessionKey()) {
    _Log(3, kFn, __LINE__, L"[Error] SessionKey is not ready");
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] ###### IDC Connection ERROR ######", kFn);
    return false;
  }
  const std::wstring local = LocalAddressToward(address, phonePort);
  if (local.empty()) {
    _Log(3, kFn, __LINE__, L"[%s][MorvaneKelda IDC] no route to the phone", kFn);
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] ###### IDC Connection ERROR ######", kFn);
    return false;
  }
  SetIDCConnectionState(IDC_CONNECTING);
  _stopping = false;
  _idcClient.SetEventDelegate(this);
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] SetOwnerDelegate to IDC Client", kFn);
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _clientIp = address;
    _type = type;
    _net = net;
  }
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Set Client IP (%s)", kFn, address.c_str());
  _idcClient.Stop();
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] idc client is stopped", kFn);
  _phonePort = phonePort;

  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Server socket is Disconnected (%d)", kFn, _server.Disconnect());
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Server socket is Destroyed (%d)", kFn, _server.Destroy());
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Client socket is Disconnected (%d)", kFn, _clientConn.Disconnect());
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Client socket is Destroyed (%d)", kFn, _clientConn.Destroy());
  if (_connectThread.joinable()) _connectThread.join();

  // Only the phone may speak to the PC's server.
  _server.SetAcceptOnly(address.c_str());
  _server.Initialize(serverPort, 1);
  _sequence = 1;
  _aliveMisses = 0;
  ReadAdapters();
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _localAddress = local;
    _ip = address;
  }
  _serverPort = serverPort;
  _server.Connect(local.c_str());

  if (mainChannel) {
    StartFileShare(local, address);
    if (Connect(address, phonePort, serverPort, type, net)) {
      SetIDCConnectionState(IDC_CONNECTED);
      _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] IDC Connection Success", kFn);
      _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] ###### IDC Connection Success ######", kFn);
      return true;
    }
    // Nothing stays open for a channel that did not start: the device logic starts it again.
    StopFileShare();
    _server.Disconnect();
    _server.Destroy();
    SetIDCConnectionState(IDC_DISCONNECTED);
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] ###### IDC Connection ERROR ######", kFn);
    return false;
  }
  SetIDCConnectionState(IDC_CONNECTED);
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Another IDC Connection Success", kFn);
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] ###### IDC Connection Success ######", kFn);
  return true;
}

void CInterDevicesCommand::ReadAdapters() {
  std::wstring bt = kDefaultMac, first = kDefaultMac;
  std::vector<unsigned char> buffer(kAdapterBufferBytes);
  ULONG size = kAdapterBufferBytes;
  auto* adapters = reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data());
  if (win::GetAdaptersInfo(adapters, &size) == 0) {
    bool haveBt = false;
    for (win::IP_ADAPTER_INFO* a = adapters; a; a = a->Next) {
      if (a == adapters) first = MacText(a->Address);
      if (!haveBt && std::string(a->Description) == "Bluetooth ") {
        bt = MacText(a->Address);
        haveBt = true;
      }
    }
  }
  std::lock_guard<std::mutex> lock(_textLock);
  _btMac = bt;
  _adapterMac = first;
  _hostName = SUtil::GetHostName().GetString();
}

bool CInterDevicesCommand::Connect(const std::wstring& address, int phonePort, int serverPort,
                                   const std::wstring& type, const std::wstring& net) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::Connect";
  _Log(1, kFn, __LINE__, L"[%s] -->", kFn);
  _clientConn.SetConnectTimeout(_settings.connectAttemptLimit);
  if (_clientConn.Initialize(phonePort, 0) != SOCKET_SUCCESS) {
    _Log(3, kFn, __LINE__, L"[%s] Device IDC port Connection failed", kFn);
    ReportError(IDC_ERROR_PHONE_PORT, true);
    return false;
  }
  auto param = std::make_unique<ConnectParam>();
  *param = {address, phonePort, serverPort, type, net};
  _connectThread = std::thread([this, p = std::move(param)]() mutable { ConnectThreadFunc(std::move(p)); });
  return true;
}

bool CInterDevicesCommand::PauseUnlessStopping(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> lock(_threadLock);
  return !_stopChanged.wait_for(lock, pause, [&] { return _stopping.load(); });
}

bool CInterDevicesCommand::ConnectClientConn(const std::wstring& address) {
  for (int attempt = 1; attempt <= _settings.connectAttempts; ++attempt) {
    if (_stopping) return false;
    const auto before = _clientConnWatch->Snapshot();
    if (_clientConn.Connect(address.c_str()) == SOCKET_SUCCESS &&
        _clientConnWatch->WaitConnected(before, _settings.connectAttemptLimit + std::chrono::seconds(1)))
      return true;
    // Ends an attempt that is still under way, so that the next one may start.
    _clientConn.Disconnect();
    if (attempt < _settings.connectAttempts && !PauseUnlessStopping(_settings.connectPause)) return false;
  }
  return false;
}

void CInterDevicesCommand::ConnectThreadFunc(std::unique_ptr<ConnectParam> param) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::ConnectThreadFunc";
  _Log(1, kFn, __LINE__, L"[%s] ############### IDC Connect Thread Start ###############", kFn);
  auto endWithError = [&](bool report) {
    if (report) ReportError(IDC_ERROR_PHONE_PORT, true);
    _Log(1, kFn, __LINE__, L"[%s] ############### IDC Connect Thread End(Error) ###############", kFn);
  };
  if (!PauseUnlessStopping(_settings.connectThreadPause)) return endWithError(false);
  _Log(1, kFn, __LINE__, L"********************** CInterDevicesCommand::ConnectThreadFunc ****************");
  if (!PauseUnlessStopping(_settings.connectThreadPause)) return endWithError(false);
  if (!ConnectClientConn(param->address)) {
    if (_stopping) return endWithError(false);
    _Log(3, kFn, __LINE__, L"[%s] Device IDC port Connection failed", kFn);
    return endWithError(true);
  }

  std::vector<std::wstring> items;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    items = {std::to_wstring(param->serverPort), _btMac, _adapterMac, L"false", L"1080x1920",
             param->type, param->net, _hostName};
  }
  std::wstring command;
  MakeCommandFromList(command, CMD_MAIN_CONNECT, CMD_SUB_DUETTO_CONN, CMD_TYPE_REQUEST, items);
  // The request names the PC's adapters and host.
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Buffer=%s, IP=%s, Port=%d", kFn, command.c_str(),
       param->address.c_str(), param->phonePort);
  const std::string frame = FrameCommand(command);
  if (frame.empty()) {
    _Log(3, kFn, __LINE__, L"[Error] SessionKey is not ready");
    return endWithError(true);
  }
  _Log(1, kFn, __LINE__, L"IDC SessionKey is ready");
  for (int attempt = 1;; ++attempt) {
    if (_stopping) return endWithError(false);
    const int result = _clientConn.SendPacket(frame.data(), int(frame.size()));
    if (result == SOCKET_SUCCESS) break;
    _Log(3, kFn, __LINE__,
         L"********************** Failed to SendPacket : Retry = %d, error = %d, Go Sleep****************", attempt,
         result);
    if (attempt >= _settings.sendAttempts) {
      _Log(3, kFn, __LINE__, L"********************** Failed to SendPacket with MAX Retry ****************");
      return endWithError(true);
    }
    if (!PauseUnlessStopping(_settings.sendPause)) return endWithError(false);
  }
  _Log(1, kFn, __LINE__, L"IDC connect cmd send success");
  _Log(1, kFn, __LINE__, L"********************** Success to SendPacket ****************");
  _connected = true;
  _Log(1, kFn, __LINE__, L"[%s] ############### IDC Connect Thread Complete ###############", kFn);
}

void CInterDevicesCommand::ReportError(int errorCode, bool notifyWindow) {
  if (notifyWindow) {
    IdcWindowNotifier notifier;
    {
      std::lock_guard<std::mutex> lock(_notifierLock);
      notifier = _notifier;
    }
    if (notifier) notifier(IDC_WINDOW_MESSAGE, 0, errorCode);
  }
  if (_eventDelegate) _eventDelegate->IdcEvent_ErrorOccurred(this, errorCode);
}

void CInterDevicesCommand::InterDevicesCommand_ConnectError(int errorCode) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::InterDevicesCommand_ConnectError";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] nErrorCode = %d", kFn, errorCode);
  if (!_eventDelegate || _stopping) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] IDC event delegate is NULL or IDC is stopping");
    return;
  }
  _eventDelegate->IdcEvent_ErrorOccurred(this, errorCode);
}

void CInterDevicesCommand::onLog(CString text) {
  _Log(1, L"CInterDevicesCommand::onLog", __LINE__, L"%s", text.GetString());
}

// --- Sending --------------------------------------------------------------------------------

bool CInterDevicesCommand::Send(const std::wstring& command) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::Send";
  // Commands carry clipboard texts, file names and addresses.
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Buffer to send=%s\n", kFn, command.c_str());
  if (!_connected) {
    _Log(1, kFn, __LINE__, L"[%s] IDC hasn't connected yet.", kFn);
    return false;
  }
  win::CriticalSectionLock lock(&_sendLock);
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Send]EnterCriticalSection(+)");
  bool encrypted = false;
  std::string frame = FrameCommand(command, &encrypted);
  if (frame.empty()) {
    _Log(3, kFn, __LINE__, L"[%s] the command cannot be framed", kFn);
    return false;
  }
  auto task = std::make_unique<IDCClientTask>();
  task->echoCheck = encrypted;
  task->length = int(frame.size());
  task->data.assign(frame.begin(), frame.end());
  _idcClient.SubmitTask(std::move(task));
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Send]LeaveCriticalSection(-)");
  return true;
}

bool CInterDevicesCommand::DisconnectIDC() {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::DisconnectIDC";
  _Log(1, kFn, __LINE__, L"[%s] -->", kFn);
  {
    std::lock_guard<std::mutex> lock(_connLock);
    _connSet = false;
  }
  _stopped = true;
  if (!_connected) return false;
  std::vector<std::wstring> items;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    items = {_adapterMac, L"BY_SINK_PSS_OFF_REQ", _hostName};
  }
  std::wstring command;
  MakeCommandFromList(command, CMD_MAIN_CONNECT, CMD_SUB_DUETTO_DISCONN, CMD_TYPE_EVENT, items);
  Send(command);
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Buffer=%s", kFn, command.c_str());
  _connected = false;
  _phoneIdcServerPort = 0;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _responseTexts[0].clear();
  }
  _Log(1, kFn, __LINE__, L"[%s] <--", kFn);
  return true;
}

void CInterDevicesCommand::SendSinkStateIdle() {
  std::wstring command;
  MakeCommand(command, CMD_MAIN_STATE, CMD_SUB_SINK_STATE_CHANGE, CMD_TYPE_EVENT, L"4");
  Send(command);
}

// --- The server's announcement --------------------------------------------------------------

void CInterDevicesCommand::onPreListenListener(int port) {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::onPreListenListener";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] onPreListenListener (Port=%d)", kFn, port);
  bool set;
  {
    std::unique_lock<std::mutex> lock(_connLock);
    set = _connChanged.wait_for(lock, _settings.connWait, [&] { return _connSet || _stopping; }) && _connSet;
  }
  _Log(1, kFn, __LINE__, set ? L"Sent CONN message" : L"Timeout");
  if (_stopping) return;
  std::lock_guard<std::mutex> lock(_threadLock);
  _listenThreads.emplace_back([this] { SendIdcServerListenMessage(); });
}

void CInterDevicesCommand::SendIdcServerListenMessage() {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::SendIdcServerListenMessage";
  std::wstring command;
  MakeCommand(command, CMD_MAIN_CONNECT, CMD_SUB_IDC_SERVER_LISTEN, CMD_TYPE_EVENT, L"null");
  const std::string frame = FrameCommand(command);
  const int result = frame.empty() ? SOCKET_ERROR_GENERAL : _clientConn.SendPacket(frame.data(), int(frame.size()));
  if (result != SOCKET_SUCCESS)
    _Log(3, kFn, __LINE__, L"<<ERROR>>  Failed to send Server Listen Message, error = %d", result);
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Send IDC_SERVER_LISTEN Message (msg = %s, size = %d)", kFn,
       command.c_str(), int(frame.size()));
}

// --- The alive check ------------------------------------------------------------------------

void CInterDevicesCommand::CALLBACK_TimerProc(void* parameter, BYTE) {
  static_cast<CInterDevicesCommand*>(parameter)->TimerProc();
}

void CInterDevicesCommand::StartTimer() {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::StartTimer";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC]", kFn);
  std::lock_guard<std::mutex> lock(_timerLock);
  if (_stopping) return;
  if (_aliveTimer) {
    win::DeleteTimerQueueTimer(nullptr, _aliveTimer, win::INVALID_HANDLE_VALUE);
    _aliveTimer = nullptr;
  }
  _aliveTimerDeleted = false;
  if (!win::CreateTimerQueueTimer(&_aliveTimer, nullptr, &CInterDevicesCommand::CALLBACK_TimerProc, this,
                                  DWORD(_settings.aliveFirst.count()), DWORD(_settings.aliveInterval.count()),
                                  win::WT_EXECUTEDEFAULT)) {
    _aliveTimer = nullptr;
    _aliveTimerDeleted = true;
    _Log(3, kFn, __LINE__, L"[MorvaneKelda IDC] IDC ALIVE_CHECK Timer create failed");
    return;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda IDC] IDC ALIVE_CHECK Timer created.");
}

void CInterDevicesCommand::StopTimer() {
  std::lock_guard<std::mutex> lock(_timerLock);
  if (!_aliveTimer) return;
  if (!win::DeleteTimerQueueTimer(nullptr, _aliveTimer, win::INVALID_HANDLE_VALUE))
    _Log(3, L"CInterDevicesCommand::StopTimer", __LINE__, L"[MorvaneKelda IDC] err = %d", int(win::GetLastError()));
  _aliveTimer = nullptr;
  _aliveTimerDeleted = true;
}

void CInterDevicesCommand::TimerProc() {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::TimerProc";
  _Log(1, kFn, __LINE__, L"[%s] port : %d-->", kFn, _serverPort.load());
  std::wstring command;
  MakeCommand(command, CMD_MAIN_ALIVE, CMD_SUB_ALIVE_CHECK, CMD_TYPE_REQUEST, L"null");
  if (Send(command)) {
    _Log(1, kFn, __LINE__, L"[%s] Send=%s", kFn, command.c_str());
    _aliveMisses = 0;
  } else {
    _Log(3, kFn, __LINE__, L"[%s] Send failed", kFn);
    const int misses = ++_aliveMisses;
    if (misses > 3) {
      _Log(3, kFn, __LINE__, L"[%s] ALIVE_CHECK FAIL (COUNT = %d)", kFn, misses);
      ReportError(IDC_ERROR_ALIVE_FAILED, true);
    }
  }
  Restart();
  _Log(1, kFn, __LINE__, L"[%s] <--", kFn);
}

void CInterDevicesCommand::Restart() {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::Restart";
  _Log(1, kFn, __LINE__, L"[%s] --> Restart Start", kFn);
  if (_stopping || _state != IDC_CONNECTED) return;
  std::wstring ip, local;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    ip = _ip;
    local = _localAddress;
  }
  // A server that still listens is up, whether or not the phone is connected to it now.
  if (!_server.IsRunning()) {
    _Log(1, kFn, __LINE__, L"[%s -] <-- Server Socket is not Running", kFn);
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Server socket is Disconnected (%d)", kFn, _server.Disconnect());
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Server socket is Destroyed (%d)", kFn, _server.Destroy());
    _server.Initialize(_serverPort, 1);
    _server.Connect(local.c_str());
  }
  if (!_clientConn.IsConnected() && !_clientConn.IsRunning() && _serverPort == _settings.mainServerPort) {
    _Log(1, kFn, __LINE__, L"[%s -] <-- Receiving Thread is not Running", kFn);
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Client socket is Disconnected (%d)", kFn, _clientConn.Disconnect());
    _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] Client socket is Destroyed (%d)", kFn, _clientConn.Destroy());
    _clientConn.Initialize(_phonePort, 0);
    _clientConn.Connect(ip.c_str());
  }
  _Log(1, kFn, __LINE__, L"[%s -] <-- Restart stopped", kFn);
}

// --- Stop -----------------------------------------------------------------------------------

void CInterDevicesCommand::WakeWaitsToStop() {
  _stopping = true;
  _stopped = true;
  {
    std::lock_guard<std::mutex> lock(_threadLock);
    _stopChanged.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(_connLock);
    _connChanged.notify_all();
  }
  _clientConnWatch->Wake();
}

bool CInterDevicesCommand::Stop() {
  constexpr const wchar_t* kFn = L"CInterDevicesCommand::Stop";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda IDC] -->", kFn);
  const bool wasStarted = _state != IDC_DISCONNECTED;
  SetIDCConnectionState(IDC_DISCONNECTING);
  _folderTransferSupported = 0;
  WakeWaitsToStop();
  StopTimer();
  if (!wasStarted) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda IDC] PSS is not started yet. return false");
    _stopping = false;
    SetIDCConnectionState(IDC_DISCONNECTED);
    return false;
  }
  if (_connectThread.joinable()) {
    _connectThread.join();
    _Log(1, kFn, __LINE__, L"[MorvaneKelda IDC] Connect Thread is End");
  }
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCServer Disconnect(+)");
  _server.Disconnect();
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCServer Disconnect(-)");
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCServer Destroy(+)");
  _server.Destroy();
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCServer Destroy(-)");
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]_IDCClient Stop(+)");
  // What was queued last (the sink state, the disconnect) still goes out.
  if (!_idcClient.WaitUntilIdle(_settings.drainLimit))
    _Log(3, kFn, __LINE__, L"[%s] commands left undelivered", kFn);
  _idcClient.Stop();
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]_IDCClient Stop(-)");
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCClientConn Disconnect(+)");
  _clientConn.Disconnect();
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCClientConn Disconnect(-)");
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCClientConn Destroy(+)");
  _clientConn.Destroy();
  _Log(1, kFn, __LINE__, L"[CInterDevicesCommand::Stop]m_IDCClientConn Destroy(-)");
  StopFileShare();
  std::vector<std::thread> listeners;
  {
    std::lock_guard<std::mutex> lock(_threadLock);
    listeners.swap(_listenThreads);
  }
  for (std::thread& t : listeners) t.join();
  _connected = false;
  _stopping = false;
  SetIDCConnectionState(IDC_DISCONNECTED);
  _Log(1, kFn, __LINE__, L"[%s] <--", kFn);
  return true;
}
