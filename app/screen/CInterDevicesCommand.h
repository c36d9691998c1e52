// The PC end of the inter-device command channel: the short text commands that the PC and the
// phone exchange while the phone's screen is shown. It connects to the phone's IDC port and
// announces the PC there (CONNECT), listens for the phone's own connections, keeps the link
// alive, frames and queues the commands the rest of the program builds, parses what the phone
// sends and hands it to its event delegate, and serves offered files to the phone over HTTP.
//
// A frame is a 2-byte big-endian payload length and the payload; the payload is the command
// text in clear for an ALIVE command and otherwise the Base64 text of its AES-CBC encryption
// with the main channel's session key (SCryptoPPOperator).
//
// Threads: Start, Stop, DisconnectIDC, SendSinkStateIdle and AddSharedFile on the device
// logic's thread; Send and the command builders from any thread (Send is serialised by the
// send lock). Received commands are handled on the IDC sockets' receive threads, the alive
// check on the timer's own thread, the CONNECT request on the connect thread, the file share
// on its server's threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/link/MorvaneKeldaIDCSocket.h"
#include "app/link/SIDCClientSocket.h"
#include "app/screen/IIdcEventDelegate.h"
#include "app/screen/IdcWords.h"
#include "platform/win/WinDef.h"

enum IdcConnectionState : int {
  IDC_CONNECTING = 0,
  IDC_CONNECTED = 1,
  IDC_DISCONNECTING = 2,
  IDC_DISCONNECTED = 3,
};

// What IdcEvent_ErrorOccurred reports.
enum IdcErrorCode : int {
  IDC_ERROR_ALIVE_UNDELIVERED = 0,  // the per-command client gave up on an alive check
  IDC_ERROR_PHONE_PORT = 4,         // the phone's IDC port was not reachable or CONNECT not sent
  IDC_ERROR_ALIVE_FAILED = 7,       // more than three alive checks in a row were not queued
};

// The message to the main window (WM_USER + 704) with wParam 0 and an IdcErrorCode as lParam.
constexpr UINT IDC_WINDOW_MESSAGE = 1728;

// Posts a message to the main window; it must not wait for the window to handle it.
using IdcWindowNotifier = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

// Ports and pauses of the channel; tests shorten the pauses and use ports of their own.
struct IdcSettings {
  // The PC server port with which Start opens the whole channel (file share, CONNECT).
  int mainServerPort = 38001;
  // The file share's port; 0 lets the system choose (GetFileSharePort).
  int fileSharePort = 8081;
  std::chrono::milliseconds aliveFirst{1};
  std::chrono::milliseconds aliveInterval{30000};
  std::chrono::milliseconds connectThreadPause{50};  // twice, before the first connect
  int connectAttempts = 100;
  std::chrono::milliseconds connectPause{10};
  std::chrono::milliseconds connectAttemptLimit{3000};
  int sendAttempts = 101;
  std::chrono::milliseconds sendPause{50};
  std::chrono::milliseconds connWait{3000};      // IDC_SERVER_LISTEN waits this long for CONNECT's answer
  std::chrono::milliseconds restartPause{200};   // Start on a channel that is not disconnected
  std::chrono::milliseconds drainLimit{2000};    // Stop lets queued commands go out this long
};

struct IdcFileShareServer;
// Frees the record where its type is complete.
struct IdcFileShareServerDeleter {
  void operator()(IdcFileShareServer* server) const;
};

class CInterDevicesCommand : public IMorvaneKeldaSocketEventListener, public IIDCSocketEventDelegate {
 public:
  explicit CInterDevicesCommand(IdcSettings settings = {});
  ~CInterDevicesCommand() override;
  CInterDevicesCommand(const CInterDevicesCommand&) = delete;
  CInterDevicesCommand& operator=(const CInterDevicesCommand&) = delete;

  // Not owned; set before Start.
  void SetEventDelegate(IIdcEventDelegate* eventDelegate) { _eventDelegate = eventDelegate; }
  void SetWindowNotifier(IdcWindowNotifier notifier);

  // --- Commands (any thread) ----------------------------------------------------------------
  // "  %02d %d %s %s %s[ %s]": the parameter's UTF-8 length, the sequence number (1..999,
  // advanced by every call), the three words and the parameter when it has any bytes.
  void MakeCommand(std::wstring& out, int mainCmd, int subCmd, int cmdType, const std::wstring& param);
  // The items joined by "/&%", with '/', '&' and '%' stripped from both ends of the whole.
  void MakeCommandFromList(std::wstring& out, int mainCmd, int subCmd, int cmdType,
                           const std::vector<std::wstring>& items);
  static std::wstring JoinParameterList(const std::vector<std::wstring>& items);
  // The position of word among the first count entries of table, or count when it is absent.
  static int GetIndex(const std::wstring& word, const wchar_t* const* table, int count);
  static std::string ToUtf8(const std::wstring& text);
  static std::wstring FromUtf8(const std::string& text);
  // The frame of a built command (its two leading blanks stand for the length): in clear when
  // the main command is ALIVE, else encrypted; empty when it cannot be encrypted (no session
  // key) or is too long for the 16-bit length.
  static std::string FrameCommand(const std::wstring& command, bool* encrypted = nullptr);
  // Whether a payload (the command text after the length) goes in clear: its main command,
  // the third word, is ALIVE. Text anywhere else, a clipboard text "ALIVE" included, counts
  // for nothing.
  static bool IsClearPayload(std::string_view payload);

  // --- The channel ---------------------------------------------------------------------------
  // Opens the channel to the phone at address (its IDC port phonePort) and listens on
  // serverPort. With the main server port: starts the file share and the connect thread;
  // false, with nothing sent, when no session key is set or the phone's port cannot be used.
  bool Start(const std::wstring& address, int phonePort, const std::wstring& type, const std::wstring& net,
             int serverPort);
  bool Connect(const std::wstring& address, int phonePort, int serverPort, const std::wstring& type,
               const std::wstring& net);
  // Closes everything; false for a channel that was never started.
  bool Stop();
  // Frames and queues one command for the phone's command server; false while the CONNECT
  // request has not gone out (or after DisconnectIDC). True means queued, not delivered.
  bool Send(const std::wstring& command);
  bool DisconnectIDC();
  void SendSinkStateIdle();

  // One received frame: its two length bytes, the payload and a 0 byte after it.
  void OnReceive(const char* frame);
  static int _OnReceiveClientConn(void* owner, const char* frame);

  void StartTimer();
  void StopTimer();
  void Restart();
  void SendIdcServerListenMessage();

  // --- The file share ------------------------------------------------------------------------
  // Offers a regular file to the phone; answers its index (the n of "/fileshare/n").
  int AddSharedFile(const std::wstring& path);
  // The path offered under index, or empty.
  std::wstring SharedFile(int index);
  // The port the file share listens on, 0 while it does not run.
  int GetFileSharePort();
  // The index that a request's URI names: "/fileshare/" and decimal digits, nothing else;
  // -1 for any other URI.
  static int FileShareIndexFromUri(const char* uri);

  // --- File-share links (the phone-to-PC download) ------------------------------------------
  static void ParseFileShareUrl(const std::wstring& link, std::wstring& baseUrl, std::wstring& fileName,
                                int64_t& size);
  static int GetPortFromUrl(const std::wstring& url);
  // The port of a list of file-share links: the number after the first link's host, up to the
  // next "/"; 0 when the list names none.
  static int GetFileSharePort(const std::wstring& list);
  static std::wstring UrlDecode(const std::wstring& text);

  // --- State ---------------------------------------------------------------------------------
  IdcConnectionState GetIDCConnectionState() const { return _state; }
  bool IsConnected() const { return _connected; }
  // Whether the phone's last answer was SCR_SHR_ENABLED (cleared by SCR_SHR_DISABLED).
  bool IsScreenSharingEnabled() const { return _enabled; }
  void SetScreenSharingEnabled(bool enabled) { _enabled = enabled; }
  // Whether the PC asked for screen sharing and the phone has not granted it yet; the IDC
  // logic sets it with its request and clears it on the phone's grant.
  bool IsScreenSharingEnableRequested() const { return _enableRequested; }
  void SetScreenSharingEnableRequested(bool requested) { _enableRequested = requested; }
  bool IsFolderTransferSupported() const { return _folderTransferSupported != 0; }
  int GetPhoneIdcServerPort() const { return _phoneIdcServerPort; }
  // The port the PC's IDC server listens on, 0 before it listens.
  int GetServerListeningPort() { return _server.GetListeningPort(); }

  // IIDCSocketEventDelegate
  void InterDevicesCommand_ConnectError(int errorCode) override;
  bool IsRetryUnneeded() override { return IsIdcStopping(); }
  bool IsIdcStopping() const { return _stopped; }

  // IMorvaneKeldaSocketEventListener (the server socket)
  void onLog(CString text) override;
  void onPreListen(int port) override { onPreListenListener(port); }
  void onPreListenListener(int port);

 private:
  struct ConnectParam;
  class ClientConnWatch;
  struct Received;
  friend struct IdcFileShareServer;

  void SetIDCConnectionState(IdcConnectionState state);
  // Marks the channel stopping and wakes every wait of its threads (pauses, the CONN wait, the
  // client connection's watch) so that each ends at once.
  void WakeWaitsToStop();
  void ConnectThreadFunc(std::unique_ptr<ConnectParam> param);
  // Connects the client connection socket, up to the attempts allowed; false when stopping
  // or when every attempt failed.
  bool ConnectClientConn(const std::wstring& address);
  // Waits for the pause or until Stop; false when the channel stops.
  bool PauseUnlessStopping(std::chrono::milliseconds pause);
  void ReportError(int errorCode, bool notifyWindow);
  static void CALLBACK_TimerProc(void* parameter, BYTE fired);
  void TimerProc();
  void ReadAdapters();
  // Serves the offered files on localAddress to the phone at phoneAddress only.
  void StartFileShare(const std::wstring& localAddress, const std::wstring& phoneAddress);
  void StopFileShare();
  // The dispatch of one parsed command.
  void Dispatch(const Received& command);
  void HandleConnectResponse(const Received& command);
  void StartCommandClient();

  const IdcSettings _settings;
  IIdcEventDelegate* _eventDelegate = nullptr;
  std::mutex _notifierLock;
  IdcWindowNotifier _notifier;  // under _notifierLock
  std::atomic<bool> _enabled{false};
  std::atomic<bool> _enableRequested{false};
  std::mutex _sharedFilesLock;
  std::vector<std::wstring> _sharedFiles;  // under _sharedFilesLock
  std::mutex _fileShareLock;
  std::unique_ptr<IdcFileShareServer, IdcFileShareServerDeleter> _fileShare;  // under _fileShareLock
  std::atomic<int> _phonePort{0};
  std::mutex _textLock;
  std::wstring _clientIp;  // under _textLock, as are the texts below
  std::wstring _ip;
  std::wstring _localAddress;  // the PC's address towards the phone
  std::wstring _type;
  std::wstring _net;
  std::wstring _responseTexts[5];  // pieces 2, 4, 5, 7 and 8 of the CONNECT response
  std::wstring _btMac;
  std::wstring _adapterMac;
  std::wstring _hostName;
  std::atomic<int> _phoneIdcServerPort{0};
  std::atomic<int> _sequence{1};
  std::mutex _timerLock;
  HANDLE _aliveTimer = nullptr;  // under _timerLock
  std::atomic<bool> _aliveTimerDeleted{true};
  win::CRITICAL_SECTION _sendLock;
  SIDCClientSocket _idcClient;
  MorvaneKeldaIDCSocket _server;
  MorvaneKeldaIDCSocket _clientConn;
  std::unique_ptr<ClientConnWatch> _clientConnWatch;
  std::atomic<int> _serverPort{0};
  // The CONNECT response arrived; reset by DisconnectIDC.
  std::mutex _connLock;
  std::condition_variable _connChanged;
  bool _connSet = false;  // under _connLock
  std::atomic<int> _folderTransferSupported{0};
  std::atomic<bool> _connected{false};
  std::atomic<bool> _stopping{false};
  std::atomic<bool> _stopped{false};
  std::mutex _threadLock;  // the connect thread and the listen announcements
  std::condition_variable _stopChanged;
  std::thread _connectThread;
  std::vector<std::thread> _listenThreads;  // under _threadLock
  // The drags the phone started, each waiting for the user on a thread of its own; the
  // destructor joins them, so none calls its delegate with a channel that is gone.
  std::vector<std::thread> _dragThreads;  // under _threadLock
  std::atomic<int> _aliveMisses{0};
  std::atomic<IdcConnectionState> _state{IDC_DISCONNECTED};
};
