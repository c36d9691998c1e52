// The main control channel's connect, the three AUTH exchanges and the TerminalInfo exchange
// of VexaDevice. The connect thread runs StartMainControlWithType and waits; the socket's
// connect thread sends the PC's SEQ1 (onConnected); the receive thread runs the handlers of the
// phone's messages; the device logic answers the pass key (SecureConfirm). They meet through
// the authentication state, the flags of the exchange and the process-wide events.
#include <string>
#include <vector>

#include "app/link/ASIUtil.h"
#include "app/link/DeviceConstants.h"
#include "app/link/VexaDevice.h"
#include "app/messages/MainAuth.h"
#include "app/messages/MainMsgTerminalInfo.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/net/Net.h"
#include "platform/text/Convert.h"

namespace {

constexpr int kSocketAlreadyCreated = -1999;
constexpr int kMaxConnectAttempts = 100;
constexpr int kSeq1Tries = 3;

const wchar_t* WaitResultName(DWORD result) {
  switch (result) {
    case win::WAIT_TIMEOUT:
      return L"WAIT_TIMEOUT";
    case win::WAIT_ABANDONED:
      return L"WAIT_ABANDONED";
    default:
      return L"WAIT_FAILED";
  }
}

CString FormatMac(const BYTE* address) {
  CString text;
  text.Format(L"%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2], address[3], address[4],
              address[5]);
  return text;
}

// The adapter list, asked for with room for one record first and again with the size it
// names. Empty when the list cannot be read; error gets the failing call's code.
std::vector<unsigned char> ReadAdapters(ULONG& error) {
  ULONG size = sizeof(win::IP_ADAPTER_INFO);
  std::vector<unsigned char> buffer(size);
  error = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (error == win::ERROR_BUFFER_OVERFLOW) {
    buffer.assign(size, 0);
    error = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (error != 0) buffer.clear();
  return buffer;
}

// The MAC of the first Ethernet adapter, else of the last Wi-Fi one met (firstOfEither: of
// whichever of the two types comes first).
CString PickAdapterMac(const wchar_t* function, bool firstOfEither) {
  ULONG error = 0;
  std::vector<unsigned char> buffer = ReadAdapters(error);
  if (buffer.empty()) {
    _Log(1, function, __LINE__, L"[%s] GetAdaptersInfo failed. (error code is %d.)", function, int(error));
    return CString();
  }
  CString ethernet, wireless;
  for (auto* a = reinterpret_cast<const win::IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
    if (a->AddressLength < 6) continue;
    if (a->Type == win::MIB_IF_TYPE_ETHERNET) {
      ethernet = FormatMac(a->Address);
      break;
    }
    if (a->Type == win::IF_TYPE_IEEE80211) {
      wireless = FormatMac(a->Address);
      if (firstOfEither) break;
    }
  }
  if (firstOfEither) {
    const CString mac = ethernet.IsEmpty() ? wireless : ethernet;
    if (mac.IsEmpty())
      _Log(1, function, __LINE__, L"[%s] Warning : it returns empty string.", function);
    else
      _Log(LOG_PRIVATE, function, __LINE__, L"[%s] Mac : %s", function, mac.GetString());
    return mac;
  }
  if (ethernet.IsEmpty()) {
    _Log(1, function, __LINE__, L"[%s] Warning : it returns empty string.", function);
    _Log(LOG_PRIVATE, function, __LINE__, L"[%s] WirelessMac : %s", function, wireless.GetString());
    return wireless;
  }
  _Log(LOG_PRIVATE, function, __LINE__, L"[%s] Mac : %s", function, ethernet.GetString());
  return ethernet;
}

std::string Utf8Of(const CString& text) { return win::WideToUtf8(text.GetString()); }

}  // namespace

CString VexaDevice::GetPcEthernetAddress() {
  return PickAdapterMac(L"VexaDevice::GetPcEthernetAddress", false);
}

CString VexaDevice::GetPcMacAddress() { return PickAdapterMac(L"VexaDevice::GetPcMacAddress", true); }

CString VexaDevice::GetPassKey() const {
  std::lock_guard<std::mutex> hold(_phoneTextsLock);
  return _passKey;
}

CString VexaDevice::GetDeviceName() const {
  std::lock_guard<std::mutex> hold(_phoneTextsLock);
  return _deviceName;
}

DWORD VexaDevice::WaitOrTeardown(HANDLE event, DWORD milliseconds) {
  const HANDLE handles[] = {event, _teardownEvent, _connectInterruptEvent};
  const DWORD result = win::WaitForMultipleObjects(3, handles, FALSE, milliseconds);
  return result == win::WAIT_OBJECT_0 + 1 || result == win::WAIT_OBJECT_0 + 2 ? win::WAIT_FAILED : result;
}

bool VexaDevice::ConnectAbandoned() const {
  return _isClosing || win::WaitForSingleObject(_connectInterruptEvent, 0) == win::WAIT_OBJECT_0;
}

// --- The connect ------------------------------------------------------------------------------

BOOL VexaDevice::StartMainControlWithType(int connectionType, CString address) {
  static const wchar_t kFn[] = L"VexaDevice::StartMainControlWithType";
  static const wchar_t kAuthFn[] = L"VexaDevice::StartAuthentication";
  _Log(1, kFn, __LINE__, L" ========== START MAIN CONNECTION ==========");
  _Log(LOG_PRIVATE, kFn, __LINE__, L"(+) IP = %s", address.GetString());
  _connectedOverUsb = connectionType == ConnectionInfo::TYPE_USB ? 1 : 0;
  _terminalInfoWaitMs = connectionType == ConnectionInfo::TYPE_WIFI ? _parameters.terminalInfoWaitWifiMs
                                                                    : _parameters.terminalInfoWaitUsbMs;

  win::EnterCriticalSection(&g_mainChannelConnectionLock);
  _Log(1, kFn, __LINE__, L"Entered into Critical Section for main channel connection");
  _Log(1, kFn, __LINE__, L"MainSocketStatus : [%d]", int(_mainSocketStatus));
  auto leave = [&](BOOL result) {
    win::LeaveCriticalSection(&g_mainChannelConnectionLock);
    _Log(1, kFn, __LINE__, L"Leaving from Critical Section for main channel connection");
    if (!result) _Log(1, kFn, __LINE__, L"(-) returns FALSE.");
    return result;
  };

  const int status = _mainSocketStatus;
  if (status == RELAXIS_CONNECTED) {
    _Log(1, kFn, __LINE__, L"[%s] mainSocket is already connected.", kFn);
    win::LeaveCriticalSection(&g_mainChannelConnectionLock);
    _Log(1, kFn, __LINE__, L"Leaving from Critical Section for main channel connection");
    return TRUE;
  }
  if (status == RELAXIS_DISCONNECTING) {
    win::WaitForSingleObject(_teardownEvent, _parameters.disconnectingWaitMs);
  } else if (status != RELAXIS_DISCONNECTED) {
    _Log(1, kFn, __LINE__, L"[%s] cannot start main control. (_mainSocketStatus = %d)", kFn, status);
    return leave(FALSE);
  }

  // A signal left by an earlier connect must not end this one's authentication wait before
  // the socket has even connected.
  win::ResetEvent(g_authenticationEvent);
  for (_connectAttempts = 0;;) {
    if (_connectAttempts >= kMaxConnectAttempts || ConnectAbandoned()) return leave(FALSE);
    const int initialized = _mainSocket.Initialize(_parameters.mainChannelPort, 0);
    if (initialized != 0) {
      _Log(1, kFn, __LINE__, L"[%s] _mainSocket.Initialize(%d) returns %d.", kFn, 15000, initialized);
      if (initialized == kSocketAlreadyCreated) {
        _mainSocket.Destroy();
        _mainSocketStatus = RELAXIS_DISCONNECTED;
      }
      ++_connectAttempts;
      continue;
    }
    _Log(1, kFn, __LINE__, L"[%s] mainSocket intialize ok.", kFn);
    // Connecting before the socket's connect thread can report the connection: onConnected
    // runs the authentication only for a connect of ours.
    _mainSocketStatus = RELAXIS_CONNECTING;
    const int connected = _mainSocket.Connect(address.GetString());
    if (connected != 0) {
      _mainSocketStatus = RELAXIS_DISCONNECTED;
      // The socket stays initialised: the next attempt's Initialize reports it and counts.
      _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] _mainSocket.Connect(%s) returns %d.", kFn, address.GetString(),
           connected);
      continue;
    }
    _Log(1, kFn, __LINE__, L"[%s] mainSocket Connect ok.", kFn);
    break;
  }

  // The authentication: onConnected and the receive thread settle it.
  win::EnterCriticalSection(&g_mainChannelConnectionLock);
  _Log(1, kAuthFn, __LINE__, L"=========== START AUTHENTICATION =========");
  _Log(1, kAuthFn, __LINE__, L"AuthStatus : [%d]", int(_authenticationState));
  bool authenticated = false;
  const DWORD waited = WaitOrTeardown(g_authenticationEvent, _parameters.authenticationWaitMs);
  const int state = _authenticationState;
  if (waited == win::WAIT_OBJECT_0 && state == AUTH_STATE_AUTHENTICATED) {
    win::LeaveCriticalSection(&g_mainChannelConnectionLock);
    _Log(1, kAuthFn, __LINE__, L"[%s] AUTH_COMPLETE.", kAuthFn);
    _Log(1, kAuthFn, __LINE__, L"[%s] StartAutentication() returns TRUE.", kAuthFn);
    authenticated = true;
  } else if (waited == win::WAIT_OBJECT_0 && state == AUTH_STATE_NONE) {
    win::LeaveCriticalSection(&g_mainChannelConnectionLock);
    _Log(1, kAuthFn, __LINE__, L"[%s] AUTH_FAILED.", kAuthFn);
  } else {
    if (waited == win::WAIT_OBJECT_0) _Log(1, kAuthFn, __LINE__, L"[%s] AUTH... (%d)", kAuthFn, state);
    _Log(1, kAuthFn, __LINE__,
         L"[%s] WaitForSingleObject() g_authenticationEvent returns %s. (GetLastError() returns %d.)",
         kAuthFn, WaitResultName(waited == win::WAIT_OBJECT_0 ? win::WAIT_TIMEOUT : waited),
         int(win::GetLastError()));
    _authenticationState = AUTH_STATE_NONE;
    win::SetEvent(g_authenticationEvent);
    win::LeaveCriticalSection(&g_mainChannelConnectionLock);
  }

  if (!authenticated) {
    _Log(1, kAuthFn, __LINE__, L"[%s] StartAutentication() returns FASLE.", kAuthFn);
    if (IDeviceDelegate* delegate = _deviceDelegate)
      delegate->IDevice_OnSaveNuskErrorCode(NUSK_AUTHENTICATION_FAILED, 0);
    TearDownFailedConnect();
    ASIUtil::GetMutex().StopSending();
    DeliverDeviceEvent(DEVICE_EVENT_SECURE_FAILED);
    return leave(FALSE);
  }

  win::ResetEvent(g_mainControlEvent);
  SendMainControlMessage_TerminalInfo(connectionType, address);
  const DWORD answered = WaitOrTeardown(g_mainControlEvent, _terminalInfoWaitMs);
  if (answered == win::WAIT_OBJECT_0) {
    if (_mainSocketStatus == RELAXIS_CONNECTED) {
      win::LeaveCriticalSection(&g_mainChannelConnectionLock);
      _Log(1, kFn, __LINE__, L"[%s](-) returns TRUE.", kFn);
      return TRUE;
    }
    if (_mainSocketStatus == RELAXIS_CONNECTED_OTHER_DEVICE) {
      DeliverDeviceEvent(DEVICE_EVENT_CONNECTED_OTHER_DEVICE);
      if (WaitOrTeardown(_otherDeviceWaitEvent, _parameters.otherDeviceWaitMs) == win::WAIT_TIMEOUT)
        _Log(1, kFn, __LINE__, L"[%s] No answer about the other device: the connection is given up.", kFn);
    }
  } else if (answered == win::WAIT_TIMEOUT) {
    _Log(1, kFn, __LINE__, L"[%s] WaitForSingleObject() returns WAIT_TIMEOUT.", kFn);
  } else {
    _Log(1, kFn, __LINE__, L"[%s] WaitForSingleObject() returns WAIT_FAILED. (GetLastError() returns %d.)",
         kFn, int(win::GetLastError()));
  }
  TearDownFailedConnect();
  return leave(FALSE);
}

void VexaDevice::TearDownFailedConnect() {
  StopCheckConnect();
  _securePopupTimer->Cancel();
  _mainSocketStatus = RELAXIS_DISCONNECTING;
  // The socket's connect thread may still wait for the phone's SEQ1; Destroy joins it.
  win::SetEvent(g_authMessageEvent);
  // The FinishApp of the other-device choice is still queued; the close would drop it.
  _mainSocket.WaitSent(std::chrono::milliseconds(_parameters.lastWordsWaitMs));
  _mainSocket.Disconnect();
  _mainSocket.Destroy();
  _mainSocketStatus = RELAXIS_DISCONNECTED;
}

void VexaDevice::onConnected(int, const wchar_t* peerAddress) {
  static const wchar_t kFn[] = L"VexaDevice::onConnected";
  _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] Main socket has been connected: current status is %d, ipaddr : %s",
       kFn, int(_mainSocketStatus), peerAddress ? peerAddress : L"");
  _Log(1, kFn, __LINE__, L"[%s] mainSocketStatus : %d", kFn, int(_mainSocketStatus));
  _Log(1, kFn, __LINE__, L"[%s]PhoneAppStaredCallback callback called", kFn);
  if (_mainSocketStatus != RELAXIS_CONNECTING) return;  // not a connect of StartMainControlWithType
  {
    win::CriticalSectionLock hold(&_sendLock);
    _security = std::make_unique<SCryptoPPManager>();
  }
  _pcSeq2Sent = false;
  _pcSeq3Sent = false;
  _phoneSeq2Received = false;
  _seq3Received = 0;
  _authenticationState = AUTH_STATE_RUNNING;
  // A signal left from an earlier connection is no answer to this one.
  win::ResetEvent(g_authMessageEvent);
  for (int attempt = 1; attempt <= kSeq1Tries && _authenticationState != AUTH_STATE_NONE &&
                        _mainSocketStatus == RELAXIS_CONNECTING && !_isClosing;
       ++attempt) {
    win::ResetEvent(g_authenticationEvent);
    SendMainControlMessage_Auth_01();
    const DWORD result = WaitOrTeardown(g_authMessageEvent, _parameters.authMessageWaitMs);
    if (result == win::WAIT_OBJECT_0) {
      _Log(1, kFn, __LINE__,
           L"[%s] Try %d: WaitForSingleObject() g_authMessageEvent returns WAIT_OBJECT_0. (GetLastError() "
           L"returns %d.)",
           kFn, attempt, int(win::GetLastError()));
      if (_authenticationState == AUTH_STATE_RUNNING) break;
      _Log(1, kFn, __LINE__, L"[%s] AUTH... (%d)", kFn, int(_authenticationState));
    } else {
      _Log(1, kFn, __LINE__,
           L"[%s] Try %d: WaitForSingleObject() g_authMessageEvent returns %s. (GetLastError() returns %d.)",
           kFn, attempt, WaitResultName(result), int(win::GetLastError()));
    }
  }
}

// --- The PC's messages ------------------------------------------------------------------------

void VexaDevice::SendMainControlMessage_Auth_01() {
  static const wchar_t kFn[] = L"VexaDevice::SendMainControlMessage_Auth_01";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  MorvaneKeldaMain::MainMsgAuth_01 message(KIND_AUTH);
  // The wire has always said "USB" here, whichever path the phone is on.
  message.connectionType = L"USB";
  message.pcIdentity = SUtil::HashSHA(GetPcEthernetAddress());
  message.pcName = SUtil::GetHostName();
  {
    win::CriticalSectionLock hold(&_sendLock);
    if (_security) _security->SetPcIdentity(Utf8Of(message.pcIdentity));
  }
  MainControlChannelSendRequest(&message);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void VexaDevice::SendMainControlMessage_Auth_02(const std::string& pcPublicKey) {
  // The phone has answered: the app-start indication has done its work. The stop closes what
  // is still open and joins the sender at once, so it runs here rather than on a thread of
  // its own that nobody would join.
  ASIUtil::GetMutex().StopSending();
  MorvaneKeldaMain::MainMsgAuth_02 message(KIND_AUTH);
  message.pcPublicKey = pcPublicKey;
  if (MainControlChannelSendRequest(&message)) _pcSeq2Sent = true;
}

void VexaDevice::SendMainControlMessage_Auth_03(const std::string& pcProof, bool verified) {
  static const wchar_t kFn[] = L"VexaDevice::SendMainControlMessage_Auth_03";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  MorvaneKeldaMain::MainMsgAuth_03 message(KIND_AUTH);
  message.pcProof = pcProof;
  message.pcVerified = verified;
  if (MainControlChannelSendRequest(&message)) _pcSeq3Sent = true;
  std::string passKey;
  bool show = false;
  {
    win::CriticalSectionLock hold(&_sendLock);
    if (_security) {
      _security->GenerateSessionKey();
      passKey = _security->GeneratePassKey();
      show = _security->GetShowPassKey();
    }
  }
  {
    std::lock_guard<std::mutex> hold(_phoneTextsLock);
    _passKey = win::Utf8ToWide(passKey).c_str();
  }
  _secureConfirmAnswered = 0;
  _secureConfirmResult = 0;
  _seq3Received = 0;
  if (show) {
    DeliverDeviceEvent(DEVICE_EVENT_SECURE_CONFIRM);
    if (!_isClosing) _securePopupTimer->Start();
  }
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void VexaDevice::SendMainControlMessage_TerminalInfo(int connectionType, const CString& address) {
  static const wchar_t kFn[] = L"VexaDevice::SendMainControlMessage_TerminalInfo";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  MorvaneKeldaMain::MainMsgTerminalInfo message(KIND_REQ);
  if (_deviceInfo && CString(win::AnsiToWide(_deviceInfo->_ipAddress).c_str()) != address)
    _Log(1, kFn, __LINE__, L"[IP Check]Diffrent IP received.");
  if (connectionType == ConnectionInfo::TYPE_USB)
    message.sinkIp = address;
  else if (connectionType == ConnectionInfo::TYPE_WIFI)
    message.sinkIp = EnvironVar::GetMyIP();
  message.kmsVer = L"KMS_3.2";
  message.sinkType = MorvaneKeldaMain::MainMsgTerminalInfo::SINK_WINDOWS;
  message.sinkMac = SUtil::HashSHA(GetPcMacAddress());
  message.sinkName = SUtil::GetHostName();
  message.pcVer = EnvironVar::GetMorvaneKeldaVersion();
  message.connectedSourceIp = address;
  message.sinkEncryptVersion = 2;
  message.sinkIdcConnectBeforehand = true;
  _Log(LOG_PRIVATE, kFn, __LINE__,
       L"[MorvaneKelda Connection] MainMsgTerminalInfo is ready. [sinkIp = %s, kmsVer = %s, mac = %s, "
       L"sinkName = %s, "
       L"PC version = %s]",
       message.sinkIp.GetString(), message.kmsVer.GetString(), message.sinkMac.GetString(),
       message.sinkName.GetString(), message.pcVer.GetString());
  MainControlChannelSendRequest(&message);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

// --- The phone's messages ---------------------------------------------------------------------

void VexaDevice::FailAuthentication(const wchar_t* why) {
  _Log(1, L"VexaDevice::FailAuthentication", __LINE__,
       L"[MorvaneKelda Connection] %s: the authentication fails", why);
  _securePopupTimer->Cancel();
  _authenticationState = AUTH_STATE_NONE;
  win::SetEvent(g_authenticationEvent);
}

void VexaDevice::CompleteAuthentication() {
  _authenticationState = AUTH_STATE_AUTHENTICATED;
  win::SetEvent(g_authenticationEvent);
}

void VexaDevice::ProceedMainEventAuthentication_01(const MorvaneKeldaMain::MainMsgAuth_01& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventAuthentication_01";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  win::SetEvent(g_authMessageEvent);
  const CString hPubKey = win::Utf8ToWide(message.phoneHPubKey).c_str();
  const CString uid = win::Utf8ToWide(message.phoneIdentity).c_str();
  const CString name = win::Utf8ToWide(message.phoneName).c_str();
  const CString type = win::Utf8ToWide(message.phoneDeviceType).c_str();
  // What the phone wrote reaches only private lines.
  _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] hPubKey(%d) : %s", kFn, hPubKey.GetLength(), hPubKey.GetString());
  _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] Device UID(%d) : %s", kFn, uid.GetLength(), uid.GetString());
  _Log(1, kFn, __LINE__, L"[%s] SHOW : %s", kFn, message.showPassKey ? L"true" : L"false");
  _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] Device DeviceName : %s", kFn, name.GetString());
  _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] Device DeviceType : %s", kFn, type.GetString());
  // Over Wi-Fi anyone on the network may be the peer: the user always compares the pass key.
  const bool show = message.showPassKey || !_connectedOverUsb;
  std::string publicKey;
  {
    win::CriticalSectionLock hold(&_sendLock);
    if (!_security) return;
    _security->SetPhoneIdentity(message.phoneIdentity);
    _security->SetShowPassKey(show);
    publicKey = _security->GeneratePublicKey();
  }
  {
    std::lock_guard<std::mutex> hold(_phoneTextsLock);
    _deviceName = name;
  }
  DeliverDeviceEvent(DEVICE_EVENT_DEVICE_NAME_RECEIVED);
  SendMainControlMessage_Auth_02(publicKey);
}

void VexaDevice::ProceedMainEventAuthentication_02(const MorvaneKeldaMain::MainMsgAuth_02& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventAuthentication_02";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (!_pcSeq2Sent || _phoneSeq2Received.exchange(true)) {
    FailAuthentication(L"SEQ2 out of order");
    return;
  }
  _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] BASE64 encoded devicePubKey : %s", kFn,
       win::Utf8ToWide(message.phonePublicKey).c_str());
  bool verified = false;
  std::string proof;
  {
    win::CriticalSectionLock hold(&_sendLock);
    if (_security) {
      _security->SetPhonePublicKeyText(message.phonePublicKey);
      _security->GenerateSharedSecret(message.phonePublicKey);
      verified = _security->VerificationHMAC(SCryptoPPManager::Base64Decode(message.phoneProof));
      if (verified) proof = _security->GenerateHMACValue();
    }
  }
  _Log(LOG_PRIVATE, kFn, __LINE__, L"[%s] BASE64 encoded deviceHMAC : %s", kFn,
       win::Utf8ToWide(message.phoneProof).c_str());
  _Log(1, kFn, __LINE__, L"[%s]  deviceHMAC verification: isVerified : %s", kFn,
       verified ? L"YES" : L"FAILED");
  if (verified) {
    SendMainControlMessage_Auth_03(proof, true);
  } else {
    _authenticationState = AUTH_STATE_NONE;
    win::SetEvent(g_authenticationEvent);
  }
  _Log(1, kFn, __LINE__, L"[%s] (-)", kFn);
}

void VexaDevice::ProceedMainEventAuthentication_03(const MorvaneKeldaMain::MainMsgAuth_03&) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventAuthentication_03";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (!_pcSeq3Sent || _seq3Received.exchange(1)) {
    FailAuthentication(L"SEQ3 out of order");
    return;
  }
  bool show = false;
  {
    win::CriticalSectionLock hold(&_sendLock);
    show = _security && _security->GetShowPassKey();
  }
  if (!show) {
    CompleteAuthentication();
  } else {
    _Log(1, kFn, __LINE__, L"[%s] Popup has been appeared", kFn);
    if (!_secureConfirmAnswered) {
      _Log(1, kFn, __LINE__, L"[%s] Waiting for user confirm on popup", kFn);
    } else {
      _Log(1, kFn, __LINE__, L"[%s] Already checked confirm popup", kFn);
      if (_secureConfirmResult) {
        _securePopupTimer->Cancel();
        _Log(1, kFn, __LINE__, L"[%s] confirm popup checked YES", kFn);
        CompleteAuthentication();
      }
    }
  }
  _Log(1, kFn, __LINE__, L"[%s] (-)", kFn);
}

void VexaDevice::SecureConfirm(CString, int result) {
  static const wchar_t kFn[] = L"VexaDevice::SecureConfirm";
  _secureConfirmAnswered = 1;
  if (result == 1) {
    _Log(1, kFn, __LINE__, L"[%s] CONFIRM", kFn);
    _secureConfirmResult = 1;
    if (_seq3Received) {
      _securePopupTimer->Cancel();
      _Log(1, kFn, __LINE__, L"[%s] SEQ3 ok ", kFn);
      CompleteAuthentication();
    } else {
      _Log(1, kFn, __LINE__, L"[%s] waiting for SEQ3", kFn);
    }
    return;
  }
  _securePopupTimer->Cancel();
  _Log(1, kFn, __LINE__, L"[%s] CANCEL", kFn);
  _authenticationState = AUTH_STATE_NONE;
  _secureConfirmResult = 0;
  win::SetEvent(g_authenticationEvent);
  DeliverDeviceEvent(DEVICE_EVENT_SECURE_FAILED);
}

void VexaDevice::InterruptAuthentication() {
  if (_mainSocketStatus != RELAXIS_CONNECTING) return;
  _Log(1, L"VexaDevice::InterruptAuthentication", __LINE__,
       L"[MorvaneKelda Connection] Authentication interrupted");
  _authenticationState = AUTH_STATE_NONE;
  win::SetEvent(g_authenticationEvent);
  win::SetEvent(g_authMessageEvent);
  win::WaitForSingleObject(_teardownEvent, _parameters.disconnectingWaitMs);
}

void VexaDevice::ProceedMainEventTerminalInfo(const MorvaneKeldaMain::MainMsgTerminalInfo& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventTerminalInfo";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  if (message.connectedOtherDevice) {
    _mainSocketStatus = RELAXIS_CONNECTED_OTHER_DEVICE;
    win::SetEvent(g_mainControlEvent);
    return;
  }
  if (!message.result) {
    // The connect ends through its TerminalInfo wait.
    StopMainControlByThread();
    return;
  }
  if (DeviceInfo* info = _deviceInfo) {
    {
      // The MTP start thread writes these too.
      std::lock_guard<std::mutex> identity(info->_identityLock);
      info->_modelName = message.modelName;
      info->_version = message.version;
      if (info->_serialNumber.IsEmpty()) info->_serialNumber = message.serialNumber;
      info->_userFriendlyDisplayName = message.userFriendlyDisplayName;
    }
    info->_baseModel = message.baseModel;
    info->_imei = message.imei;
    info->_phoneNumber = message.phoneNumber;
    info->_productCode = message.productCode;
    info->_platformVersion = message.platformVersion;
    info->_wifiMacAddress = message.wifiMacAddress;
    info->_browser = message.mbrowser;
    info->_idcConnectBeforehand = message.sourceIdcConnectBeforehand;
    info->_orientation = message.orientation;
    info->_platformVersionCopy = message.platformVersion;
    info->_hardwareMenuKey = message.hardWareMenuKey;
    info->_cocktailBar = message.supportCocktailBar;
    info->_wfdPause = message.isWfdPause;
    info->_simState = message.simState;
    info->_width = message.width;
    info->_height = message.height;
    info->_symmetric = message.supportSymmetric;
    info->_bypassHardwareKey = message.bypassHardwareKey;
    info->_callForwarding = message.callForwarding;
    info->_wfdSupport = message.srcWfdSupport;
    info->_zepSupport = message.srcZepSupport;
    info->_video = message.isVideo;
    info->_hardwareKey = message.hardWareKey;
    info->SetApkVersion(message.apkVersion);
    info->_callForwardVersion = message.callForwardVersion;
    info->_appSwitchLongClick = message.sourceAppSwitchLongClickChange;
    info->_unsupportedRotation = message.unsupportRotationDevice;
    info->_wfdResolutionChange = message.supportWfdResolutionChange;
    info->_securedKmsSupport = message.securedKmsSupport;
    info->_deviceType = message.deviceType;
    if (!EnvironVar::GetWFDEnableForDebug()) info->_wfdSupport = 0;
    if (!EnvironVar::GetZEPEnableForDebug()) info->_zepSupport = 0;
    std::lock_guard<std::mutex> hold(_phoneTextsLock);
    _phoneAppVersion = info->_apkVersion;
    _phoneWifiAddress = message.wifiMacAddress;
  }
  if (message.sourceEncryptVersion > 0) _sourceEncryptFlag = 1;
  _mainSocketStatus = RELAXIS_CONNECTED;
  StartCheckConnect();
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Device Info Created");
  win::SetEvent(g_mainControlEvent);
}

ApkVersion VexaDevice::GetPhoneAppVersion() const {
  std::lock_guard<std::mutex> hold(_phoneTextsLock);
  return _phoneAppVersion;
}

CString VexaDevice::GetPhoneWifiAddress() const {
  std::lock_guard<std::mutex> hold(_phoneTextsLock);
  return _phoneWifiAddress;
}
