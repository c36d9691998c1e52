// One phone, from the moment the device controller learns of it until it is gone: its main
// control channel with its connect, authentication and TerminalInfo exchange, the channel's
// security, the keep-alive, the phone's messages and the senders of the PC's requests, the
// link-up over USB (the phone found in the connectivity library's device list, its ports
// forwarded) or over Wi-Fi, the port table and the phone's identity record. It reports to the
// controller with numeric device events and to the phone's sub logic through IDeviceDelegate.
//
// Threads: the controller constructs and destroys the device and sets its controller before
// any thread of the device runs; the sub logic attaches its delegate. Senders are called from
// any thread and leave one at a time under the send lock. The main socket calls the listener
// slots on its connect and receive threads, the timers call WaitableTimer_OnTimer on their
// workers, StopMainControlByThread runs the stop on the device's stop thread; Connect and
// ConnectWifi start the connect thread, which starts the device-list search; StartService starts
// the MTP start thread. No thread of the device outlives it: the destructor wakes every wait of
// the device and joins its threads.
#pragma once

#include <boost/thread/thread.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/DeviceInfo.h"
#include "app/link/DeviceInterfaces.h"
#include "app/link/FileService.h"
#include "app/link/MTPService.h"
#include "app/link/MorvaneKeldaMainSocket.h"
#include "app/link/PortInfo.h"
#include "app/link/SCryptoPPManager.h"
#include "app/messages/MainCheckConnect.h"
#include "app/messages/ServiceMessage.h"
#include "platform/sync/Sync.h"
#include "platform/text/CString.h"
#include "pontis/Connlib.h"
#include "toolkit/core/SWaitableTimer.h"

class DeviceListManager;

namespace MorvaneKeldaMain {
class MainMsgAuth_01;
class MainMsgAuth_02;
class MainMsgAuth_03;
class MainMsgTerminalInfo;
class MainMsgChangePssState;
class MainMsgChangeKmsState;
class MainMsgFinishApp;
class MainMsgCallState;
class MainMsgCallForward;
class MainMsgRemoteSharedItem;
class MainMsgVideoShare;
class MainMsgClipboardData;
class MainMsgFavoriteApps;
class MainMsgMusicMsgFromSrc;
class MainMsgBatteryInfo;
class MainMsgFileTransferData;
class MainMsgMouseIconData;
class MainMsgReportError;
}  // namespace MorvaneKeldaMain

// The device events a device raises (the controller adds its own).
enum DeviceEvent : int {
  DEVICE_EVENT_CONNECTING = 1,
  DEVICE_EVENT_NETWORK_SEARCHED = 2,
  DEVICE_EVENT_DISCONNECTED = 6,
  DEVICE_EVENT_PTP_DEVICE_CONNECTED = 10,
  DEVICE_EVENT_DEVICE_APP_FINISHED = 15,
  DEVICE_EVENT_CABLE_DISCONNECTED = 16,
  DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED = 18,
  DEVICE_EVENT_USB_CONNECTING = 19,
  DEVICE_EVENT_UNSUPPORTED_USB_TYPE = 20,
  DEVICE_EVENT_GET_DEVICE_INFO = 22,
  DEVICE_EVENT_ERROR_WIFI_REFUSED = 23,  // the node answered with response 2
  DEVICE_EVENT_WIFI_CONNECTING = 25,
  DEVICE_EVENT_MTP_DEVICE_READY = 29,
  DEVICE_EVENT_MAIN_CHANNEL_DESTROYED = 31,
  DEVICE_EVENT_CONNECTED_OTHER_DEVICE = 33,
  DEVICE_EVENT_USB_CONNECTION_FAILED = 34,
  DEVICE_EVENT_ERROR_WIFI = 35,  // the Wi-Fi connect path failed
  DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED = 36,
  DEVICE_EVENT_SECURE_CONFIRM = 38,
  DEVICE_EVENT_SECURE_FAILED = 39,
  DEVICE_EVENT_DEVICE_NAME_RECEIVED = 40,
};

// The main socket status; the names are the log texts.
enum MainSocketStatus : int {
  RELAXIS_DISCONNECTED = 0,
  RELAXIS_CONNECTING = 1,  // authentication and TerminalInfo running
  RELAXIS_CONNECTED = 2,
  RELAXIS_DISCONNECTING = 3,
  RELAXIS_CONNECTED_OTHER_DEVICE = 5,
};

enum AuthenticationState : int {
  AUTH_STATE_RUNNING = 0,
  AUTH_STATE_AUTHENTICATED = 1,  // the session key is in use
  AUTH_STATE_NONE = 2,           // none yet, failed, cancelled or timed out
};

enum PssStatus : int { PSS_DISCONNECTED = 0, PSS_CONNECTING = 1, PSS_STOPPING = 3 };

// The usage-log codes the device reports.
enum NuskErrorCode : int {
  NUSK_AUTHENTICATION_FAILED = 1001,
  NUSK_CHECK_CONNECT_MISSING = 1002,
  NUSK_MAIN_SOCKET_ERROR = 1005,
};

// Every time and the port of a device, the product's values unless a test gives others.
struct VexaDeviceParameters {
  DWORD checkConnectDueMs = 5000;         // after the phone's last CheckConnect
  DWORD checkConnectAnswerWaitMs = 5000;  // per request, three requests
  DWORD securePopupDueMs = 0xFFFFFFFF;    // longer than the authentication's own wait
  DWORD delayedMessageDueMs = 1000;
  DWORD stopThreadJoinMs = 1500;
  DWORD disconnectingPollMs = 1000;    // the destructor looks this often, three times, for a
                                       // channel that is being torn down
  DWORD pssStopWaitMs = 5000;          // a removed phone's screen sharing stopping
  DWORD authenticationWaitMs = 20000;  // the whole exchange, the user's answer included
  DWORD authMessageWaitMs = 4000;      // for the phone's SEQ1 after each of the PC's, three times
  DWORD terminalInfoWaitUsbMs = 10000;
  DWORD terminalInfoWaitWifiMs = 30000;
  // The user's choice after the phone said it is connected to another device: the connect
  // holds the process-wide connection lock meanwhile, so it cannot wait for ever.
  DWORD otherDeviceWaitMs = 60000;
  DWORD disconnectingWaitMs = 500;  // a channel still being torn down when a connect starts
  DWORD lastWordsWaitMs = 1000;     // what the PC said last leaves before a failed connect's teardown
  DWORD deviceListWaitMs = 15000;   // the connect thread's wait for the device-list search
  DWORD deviceListRetryMs = 1000;   // the search's pause before it asks for the list again
  DWORD portOpenRetryMs = 100;      // between the three tries of a port's forwarding
  int mainChannelPort = 15000;
};

class VexaDevice : public IMorvaneKeldaSocketEventListener, public IWaitableTimerDelegate {
 public:
  // info: the controller's record of the phone, which outlives the device.
  VexaDevice(CString deviceId, DeviceInfo* info, VexaDeviceParameters parameters = {});
  ~VexaDevice() override;
  VexaDevice(const VexaDevice&) = delete;
  VexaDevice& operator=(const VexaDevice&) = delete;

  // Set by the controller right after construction, before any thread of the device runs.
  void SetController(IDeviceControllerInterface* controller) { _controller = controller; }
  void SetStackHandle(int32_t stack) { _stackHandle = stack; }
  // Attached by the device logic; null detaches. Any thread.
  void SetDeviceDelegate(IDeviceDelegate* delegate) { _deviceDelegate = delegate; }
  IDeviceDelegate* GetDeviceDelegate() const { return _deviceDelegate; }

  // The Wi-Fi device list, while it exists, gives how its auto-connection state is set: a
  // failed Wi-Fi connect restarts its refresh (state 5). Empty: there is no list. Any thread.
  static void SetWifiAutoConnectionState(std::function<void(int state)> setState);

  // A device event with its side actions (the delegate's slot for 6, 15 and 18, the Wi-Fi
  // refresh for 23, 35 and 36), then to the controller. Any thread of the device.
  void InvokeDeviceEvent(int deviceEvent);
  // Asks a running device-list search to end. Any thread.
  void ForceStopDeviceFindingThread();
  // The controller's StopFindingAllDevices: the search is no longer counted as running.
  void SetIsDeviceFindingActive(int active) { _isDeviceFindingActive = active; }

  // The USB link-up on a connect thread of the device: the phone looked up in the
  // connectivity library's device list, opened, its ports forwarded, then the main channel
  // connected to the forwarded endpoint. A connect thread still running is interrupted and
  // joined first. The controller's thread.
  void Connect();
  // The same over Wi-Fi to the phone's address (empty: the one the Wi-Fi device list has).
  void ConnectWifi(CString address);
  // One more phone port forwarded over USB once the device is open: true when a new TCP port
  // was opened, false for one in the table already or one that cannot be opened. Any thread.
  bool OpenPort(int phonePort);

  // The phone's portable-device interface has arrived at path. The first call starts the MTP
  // start thread: it opens the phone's MTP service, reads the phone's identity into DeviceInfo,
  // checks that the phone speaks this product's MTP extension (then device event 29 unless
  // checkNewPhone finds a new phone to be confirmed: a main channel not up and a serial other
  // than the connected phone's) and starts the phone's app, lists the phone's storages, and
  // signals the MTP ready event. A later call only starts the phone's app again, once the
  // thread has done with the service. The controller's thread.
  void StartService(CString path, int checkNewPhone);
  // Waits up to milliseconds for the MTP start thread to finish its work; true once it has
  // (at once when it had). The controller's thread.
  bool WaitForMtpReady(DWORD milliseconds);
  // Starts the phone's app again on the MTP service, once the MTP start thread has made it
  // (waiting for the thread's use of it); nothing before. The device logic's thread.
  void SendApkAutoStart();
  // 1 when the MTP start thread found the phone speaking this product's extension. Any thread.
  int GetMtpSupported() const { return _isMtpSupported; }

  // The keep-alive's own arming and disarming.
  void StartCheckConnect();
  void StopCheckConnect();
  void WaitableTimer_OnTimer(SWaitableTimer* timer) override;
  // A decoded CheckConnect of the phone; inClear: it came without encryption. Receive thread.
  void ProceedMainEventCheckConnect(const MorvaneKeldaMain::MainMsgCheckConnect& message, bool inClear);

  // Tears the channel down on the calling thread (a channel that is not up only logs).
  void StopMainControl();
  // The same on the stop thread, then device event 6. With a stop thread already there, waits
  // for it (bounded) instead of starting another.
  void StopMainControlByThread();
  // The phone was removed. Device notifier's thread.
  void OnRemove();
  // The user's answer after device event 33.
  void SetConnectedOtherDeviceWaitingFinish(bool finish);
  // Called by the controller.
  void Disconnect();

  // Connects the main control channel to address (type 0 USB, 1 Wi-Fi), authenticates it and
  // exchanges TerminalInfo, all under the process-wide connection lock. TRUE when the channel
  // is up. A connect thread of the device.
  BOOL StartMainControlWithType(int connectionType, CString address);
  // The user's answer to the pass key: 1 confirms, anything else cancels. The device logic's
  // thread; the code text is not read.
  void SecureConfirm(CString code, int result);
  // Ends a running authentication (another phone is about to connect). Any thread.
  void InterruptAuthentication();

  // The PC's adapter address as "%02X-..." (empty when there is none): the first Ethernet
  // adapter, else the last Wi-Fi one; GetPcMacAddress takes whichever of the two comes first.
  static CString GetPcEthernetAddress();
  static CString GetPcMacAddress();

  // Main socket slots. Connect thread: a new security object and the PC's SEQ1, up to three
  // times. Receive thread: every message of the phone, decrypted once the channel is
  // authenticated (a payload that does not decrypt is dropped; only CheckConnect may come in
  // clear) and dispatched by the main socket status.
  void onConnected(int connectionType, const wchar_t* peerAddress) override;
  void onReceiveRequest(int requestId, const char* payload, int length) override;
  void onDisconnected(int connectionType, const wchar_t* peerAddress) override;
  void onConnectFailed(int connectionType, const wchar_t* text) override;
  void onError(int errorCode, int detail) override;
  void onLog(CString text) override;

  // Writes, encrypts (every kind but AUTH before authentication), numbers and queues one
  // message; the caller keeps it. 1 when the socket took it, else 0. Any thread.
  int MainControlChannelSendRequest(MorvaneKeldaMain::MainServiceMessage* message);
  // Queues a message for the delayed-message timer (sent newest first) and arms the timer
  // unless it is sending the queue now. Any thread.
  void AddDelayedMessage(std::unique_ptr<MorvaneKeldaMain::MainServiceMessage> message);

  int SendMainControlMessage_RequestMainChangePssState();
  int SendMainControlMessage_NotifyMainFinishApp(CString reason = CString());
  int SendMainControlMessage_CallForwardStart(CString sendPort, CString recvPort, CString sinkIp,
                                              CString srcIp, CString srtpKey, CString codec);
  int SendMainControlMessage_CallForwardStop();
  int SendMainControlMessage_CallForwardAccept();
  int SendMainControlMessage_CallForwardReject();
  int SendMainControlMessage_SmsMessage(CString first, CString second);
  int SendMainControlMessage_General(CString first, CString second, CString third);
  int SendMainControlMessage_SendReplyNotification(CString first, CString second, CString third);
  int SendMainControlMessage_ClipboardData(int contentType, CString data, CString plainText,
                                           std::vector<CString> fileList, int itemCount);
  int SendMainControlMessage_MusicControl(CString command);

  // Accessors, any thread.
  const CString& GetDeviceId() const { return _deviceId; }
  DeviceInfo* GetDeviceInfo() const { return _deviceInfo; }
  ConnectionInfo& GetConnectionInfo() { return _connectionInfo; }
  int GetMainSocketStatus() const { return _mainSocketStatus; }
  int GetPssStatus() const { return _pssStatus; }
  int GetAuthenticationState() const { return _authenticationState; }
  int GetPssStoppedFlag() const { return _pssStoppedFlag; }
  void SetPssStoppedFlag(int flag) { _pssStoppedFlag = flag; }
  // The port table; read it while no link-up or OpenPort runs.
  const std::vector<std::unique_ptr<_PortInfo>>& GetPortTable() const { return _portInfos; }
  int GetIsConnecting() const { return _isConnecting; }
  int32_t GetDeviceHandle() const { return _deviceHandle; }
  int32_t GetLastLibraryResult() const { return _lastLibraryResult; }
  std::string GetSuid() const;
  CString GetLocalAddress() const;
  const VexaDeviceParameters& GetParameters() const { return _parameters; }
  // The six digits the user compares with the phone's; empty outside an authentication.
  CString GetPassKey() const;
  CString GetDeviceName() const;
  // The last call as the phone reported it, copied under the call lock: the receive thread
  // writes them while the sub logic reads. State, number, name, codec, type, slot.
  std::array<CString, 6> GetCallTexts() const;
  CString GetCallPhotoAddress() const;
  CString GetLastCallAction() const;
  ApkVersion GetPhoneAppVersion() const;
  CString GetPhoneWifiAddress() const;
  int GetSourceEncryptFlag() const { return _sourceEncryptFlag; }
  int IsApplicationFinished() const { return _isApplicationFinished; }

  // Tests only: the channel as a finished authentication leaves it, without running one: the
  // main socket connected to address on the parameters' port, security as the session's
  // (null: none), the connection type, status connected and the given authentication state.
  // False when the socket does not connect within connectTimeout.
  bool OpenChannelForTest(const wchar_t* address, std::unique_ptr<SCryptoPPManager> security,
                          int connectionType, int authenticationState,
                          std::chrono::milliseconds connectTimeout);
  void SetAuthenticationStateForTest(int state) { _authenticationState = state; }
  // Tests only: the screen-sharing status and the last call as the phone would have reported them.
  void SetPssStatusForTest(int status) { _pssStatus = status; }
  void SetCallTextsForTest(std::array<CString, 6> texts) {
    std::lock_guard<std::mutex> hold(_phoneTextsLock);
    _callTexts = std::move(texts);
  }
  void SetCallPhotoAddressForTest(CString address) {
    std::lock_guard<std::mutex> hold(_phoneTextsLock);
    _callPhotoAddress = std::move(address);
  }

 private:
  // InvokeDeviceEvent's lines and the controller, without the side actions.
  void DeliverDeviceEvent(int deviceEvent);
  // The Wi-Fi device list's auto-connection state, when there is a list.
  static void SetWifiListState(int state);
  // The request id after the last one: 1 to 1000, then 1 again. Under the send lock.
  int NextRequestId();
  // A ringing call accepted or rejected (action "ACCEPT" or "REJECT").
  int SendCallAnswer(const wchar_t* action);
  void OnCheckConnectTimer();
  void OnSecurePopupTimer();
  void OnDelayedMessageTimer();
  // Waits for the check-connect event or the device's end, whichever comes first.
  DWORD WaitForCheckConnect(DWORD milliseconds);
  void JoinStopThreadForDestruction();

  // Connect and authentication.
  void SendMainControlMessage_Auth_01();
  void SendMainControlMessage_Auth_02(const std::string& pcPublicKey);
  void SendMainControlMessage_Auth_03(const std::string& pcProof, bool verified);
  void SendMainControlMessage_TerminalInfo(int connectionType, const CString& address);
  void ProceedMainEventAuthentication_01(const MorvaneKeldaMain::MainMsgAuth_01& message);
  void ProceedMainEventAuthentication_02(const MorvaneKeldaMain::MainMsgAuth_02& message);
  void ProceedMainEventAuthentication_03(const MorvaneKeldaMain::MainMsgAuth_03& message);
  void ProceedMainEventTerminalInfo(const MorvaneKeldaMain::MainMsgTerminalInfo& message);
  // A phone message out of the exchange's order: the authentication fails.
  void FailAuthentication(const wchar_t* why);
  void CompleteAuthentication();
  // The socket down and the status back to 0 after a connect that did not finish.
  void TearDownFailedConnect();
  // Waits for event, the device's end, a newer connect or the time, whichever comes first; the
  // end and the newer connect read as WAIT_FAILED.
  DWORD WaitOrTeardown(HANDLE event, DWORD milliseconds);
  // The device is ending or a newer connect has asked this one to give up.
  bool ConnectAbandoned() const;

  // The link-up, on the connect thread.
  void ConnectingRelaxisThread();
  int ConnectingUSBDriver();
  int GetDeviceFromDriver();
  void GetDeviceThread(CString deviceId);
  int GetConnectionFromDriver();
  void ConnectingWifiThread();
  // The main channel to the phone's address over Wi-Fi, and what its outcome sets and tells;
  // false (device event 35 raised) when it did not come up.
  bool ConnectWifiMainChannel(const CString& phoneAddress);
  // A phone of the Wi-Fi device list: the accept handshake, then the main channel.
  void ConnectWifiNode(DeviceListManager& list, const _devInfo& node);
  // Up to three tries to forward one port (its connection handle written on success), with a
  // pause between them; the last library result. Each failure is logged with the tag given.
  int32_t OpenForward(_PortInfo& entry, const std::function<void(int retry, int32_t result)>& failed);
  void SetIsConnecting(int connecting);
  // The MTP start thread's body.
  void InitMTPService(CString path, int checkNewPhone);
  // Joins the connect threads that are not the calling one, interrupting them first, with
  // hold locked on entry and on return. The calling thread's own is put aside for later.
  void RetireConnectingThreads(std::unique_lock<std::mutex>& hold, const wchar_t* function);
  void StartConnectingThread(void (VexaDevice::*body)());
  void JoinDeviceFindingThread();

  // Received messages, on the receive thread.
  void DispatchWhileConnecting(const MorvaneKeldaMain::MainServiceMessage& message);
  void DispatchWhileConnected(const MorvaneKeldaMain::MainServiceMessage& message);
  void ProceedMainEventChangePssState(const MorvaneKeldaMain::MainMsgChangePssState& message);
  void ProceedMainEventChangeKmsState(const MorvaneKeldaMain::MainMsgChangeKmsState& message);
  void ProceedMainEventFinishApp(const MorvaneKeldaMain::MainMsgFinishApp& message);
  void ProceedMainEventCallState(const MorvaneKeldaMain::MainMsgCallState& message);
  void ProceedMainEventCallForward(const MorvaneKeldaMain::MainMsgCallForward& message);
  void ProceedMainEventSharedItems(const MorvaneKeldaMain::MainMsgRemoteSharedItem& message);
  void ProceedMainEventVideoShare(const MorvaneKeldaMain::MainMsgVideoShare& message);
  void ProceedMainEventClipboardData(const MorvaneKeldaMain::MainMsgClipboardData& message);
  void ProceedMainEventFavorAppItems(const MorvaneKeldaMain::MainMsgFavoriteApps& message);
  void ProceedMainEventMusicStreaming(const MorvaneKeldaMain::MainMsgMusicMsgFromSrc& message);
  void PrceedMainEventBatteryInfo(const MorvaneKeldaMain::MainMsgBatteryInfo& message);
  void ProceedMainEventFileTransferData(const MorvaneKeldaMain::MainMsgFileTransferData& message);
  void ProceedMainEventMouseIconData(const MorvaneKeldaMain::MainMsgMouseIconData& message);
  void ProceedMainEventReportErrorData(const MorvaneKeldaMain::MainMsgReportError& message);
  void SetPssStatus(int status);
  // The delegate for one report, after the "_isConnecting is FALSE" line of the reporting
  // function; null when none is attached.
  IDeviceDelegate* ReportingDelegate(const wchar_t* function);

  const VexaDeviceParameters _parameters;

  std::atomic<int> _sourceEncryptFlag{0};

  std::atomic<int> _isDeviceFindingActive{0};
  std::atomic<int> _stopDeviceFinding{0};
  std::atomic<int> _isApplicationFinished{0};
  HANDLE _pssStoppedEvent = nullptr;
  std::atomic<int> _isRemoved{0};
  IDeviceControllerInterface* _controller = nullptr;
  std::atomic<int32_t> _stackHandle{0};

  win::CRITICAL_SECTION _sendLock;
  // The delayed messages have their own lock: they are appended on the UI thread while the
  // timer's worker may be sending under the send lock.
  std::mutex _delayedMessagesLock;
  std::vector<std::unique_ptr<MorvaneKeldaMain::MainServiceMessage>> _delayedMessages;
  std::atomic<int> _isFlushingDelayedMessages{0};

  const CString _deviceId;
  DeviceInfo* _deviceInfo = nullptr;
  std::atomic<int> _isConnecting{0};

  // The threads of the link-up: a connect thread, the device-list search and the MTP start.
  // The device only joins them; each of their waits is bounded. A connect thread that asked
  // for the next connect itself is put aside and joined by the next connect or the end.
  std::mutex _connectLock;  // the two connect threads' slots
  boost::thread _connectingThread;
  boost::thread _retiredConnectingThread;
  boost::thread _deviceFindingThread;  // the connect thread's
  // Manual-reset: set while a newer connect waits for this one to give up.
  HANDLE _connectInterruptEvent = nullptr;
  // Manual-reset: ends the search's pause when it is asked to stop.
  HANDLE _searchWakeEvent = nullptr;
  std::atomic<int> _deviceFound{0};
  std::atomic<int> _deviceCount{0};
  std::atomic<int32_t> _deviceHandle{0};
  std::atomic<int32_t> _lastLibraryResult{0};
  mutable std::mutex _linkTextsLock;
  std::string _suid;                            // under _linkTextsLock
  std::vector<ConnlibDeviceEntry> _deviceList;  // under _linkTextsLock: the last list, copied
  CString _localAddress{L"127.0.0.1"};          // under _linkTextsLock
  CString _wifiAddress;                         // under _linkTextsLock
  std::mutex _mtpThreadLock;     // the MTP start thread's slot
  boost::thread _mtpStartThread;  // under _mtpThreadLock; started once, joined by the end
  std::mutex _stopThreadLock;
  std::unique_ptr<boost::thread> _stopMainControlThread;  // under _stopThreadLock
  HANDLE _mtpReadyEvent = nullptr;
  // Made by the MTP start thread and kept until the end, which joins the thread first; the
  // MTP service is used by one caller at a time (the thread, then StartService's app starts).
  std::mutex _mtpLock;
  std::unique_ptr<MTPService> _mtpService;           // set under _mtpLock
  std::unique_ptr<CMTPFileService> _mtpFileService;  // the MTP start thread's
  win::IPortableDevice* _mtpFileDevice = nullptr;    // the file service's reference to the open device
  std::atomic<int> _isMtpSupported{0};

  // Entries are only added (OpenPort) until the destructor; each stays where it was made.
  std::mutex _portTableLock;
  std::mutex _openPortLock;                            // one OpenPort at a time
  std::vector<std::unique_ptr<_PortInfo>> _portInfos;  // under _portTableLock

  // The phone's values of the last TerminalInfo and call messages: written on the receive
  // thread, read by the sub logic on its own.
  mutable std::mutex _phoneTextsLock;
  ApkVersion _phoneAppVersion;        // under _phoneTextsLock
  CString _phoneWifiAddress;          // under _phoneTextsLock
  CString _lastCallAction;            // under _phoneTextsLock
  std::array<CString, 6> _callTexts;  // under _phoneTextsLock
  CString _callPhotoAddress;          // under _phoneTextsLock
  CString _passKey;                   // under _phoneTextsLock
  CString _deviceName;                // under _phoneTextsLock

  std::atomic<int> _mainSocketStatus{RELAXIS_DISCONNECTED};
  std::atomic<int> _pssStatus{PSS_DISCONNECTED};
  std::atomic<int> _pssStoppedFlag{0};
  HANDLE _mainCheckConnectEvent = nullptr;
  HANDLE _otherDeviceWaitEvent = nullptr;
  // Manual-reset, set once by the destructor: every bounded wait of the device ends at once.
  HANDLE _teardownEvent = nullptr;
  std::atomic<bool> _isClosing{false};

  int _requestId = 0;  // under _sendLock
  // Consecutive failed CheckConnect sends of this device.
  std::atomic<int> _checkConnectSendErrors{0};

  std::atomic<IDeviceDelegate*> _deviceDelegate{nullptr};
  int _connectAttempts = 0;  // the connect thread's own
  std::atomic<int> _connectedOverUsb{0};
  std::atomic<DWORD> _terminalInfoWaitMs{10000};
  std::atomic<int> _secureConfirmAnswered{0};
  std::atomic<int> _secureConfirmResult{0};
  std::atomic<int> _seq3Received{0};
  // Where this connection's exchange stands: a phone SEQ2 counts only after the PC's SEQ2
  // went out, a phone SEQ3 only after the PC's SEQ3, each once.
  std::atomic<bool> _pcSeq2Sent{false};
  std::atomic<bool> _pcSeq3Sent{false};
  std::atomic<bool> _phoneSeq2Received{false};
  ConnectionInfo _connectionInfo;
  std::atomic<int> _authenticationState{AUTH_STATE_NONE};
  std::unique_ptr<SCryptoPPManager> _security;  // replaced and read under _sendLock

  // The socket's and the timers' way into the device. Their threads may still be calling
  // when the destructor begins, and a call through the device's own interfaces would read the
  // object's type while it is being torn down; these members outlive the socket and the
  // timers, and they call the device's functions directly.
  class SocketEvents : public IMorvaneKeldaSocketEventListener {
   public:
    explicit SocketEvents(VexaDevice& device) : _device(device) {}
    void onConnected(int type, const wchar_t* peer) override { _device.VexaDevice::onConnected(type, peer); }
    void onConnectFailed(int type, const wchar_t* text) override {
      _device.VexaDevice::onConnectFailed(type, text);
    }
    void onDisconnected(int type, const wchar_t* peer) override {
      _device.VexaDevice::onDisconnected(type, peer);
    }
    void onReceiveRequest(int id, const char* payload, int length) override {
      _device.VexaDevice::onReceiveRequest(id, payload, length);
    }
    void onError(int code, int detail) override { _device.VexaDevice::onError(code, detail); }
    void onLog(CString text) override { _device.VexaDevice::onLog(std::move(text)); }

   private:
    VexaDevice& _device;
  };
  class TimerEvents : public IWaitableTimerDelegate {
   public:
    explicit TimerEvents(VexaDevice& device) : _device(device) {}
    void WaitableTimer_OnTimer(SWaitableTimer* timer) override {
      _device.VexaDevice::WaitableTimer_OnTimer(timer);
    }

   private:
    VexaDevice& _device;
  };
  SocketEvents _socketEvents{*this};
  TimerEvents _timerEvents{*this};

  // Declared after the state they use, so they go before it; the destructor ends them first
  // of all in any case.
  std::unique_ptr<SWaitableTimer> _mainSocketTimer;
  std::unique_ptr<SWaitableTimer> _securePopupTimer;
  std::unique_ptr<SWaitableTimer> _delayMessageTimer;
  MorvaneKeldaMainSocket _mainSocket;
};
