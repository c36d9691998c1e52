// The file channel: the link's second TCP connection, which carries whole files between the PC
// and the phone. It turns the host's send requests into file tasks for its socket's send
// thread and the send thread's reports into host events, hands every file packet from the
// phone to the receive side, and closes the channel in order.
//
// Threads: the socket's receive thread calls onReceiveListener; its send thread calls
// onThreadLooperListener; host threads call sendFile, the cancels and closeSocket. The channel
// mutex guards the current send and receive.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "file/FileRecvManager.h"
#include "notify/MessageHandler.h"
#include "pal/LinkClock.h"
#include "pal/PalMutex.h"
#include "pal/PalSemaphore.h"
#include "pal/WorkTimer.h"
#include "send/SendThreadLooper.h"
#include "socket/ISocketManagerListener.h"

namespace MorvaneKeldaNamespace {

class NotifyFromNative;
class SecurityHandler;
class SocketManager;

// The progress of the file being sent: a tick each second posts the bytes sent when they
// changed.
class FileSendManager : public IWorkTimerTickListener {
 public:
  FileSendManager(std::string name, NotifyFromNative* notifier, LinkClock& clock);
  ~FileSendManager() override;

  void onTick(int timerId) override;
  void stopTimer() { _timer.stop(); }

  std::atomic<int64_t> sentBytes{0};
  int64_t lastReported = 0;
  int64_t totalSize = 0;
  int64_t partSizes = 0;
  int partsStarted = 0;
  int partsFinished = 0;
  int partCount = 1;
  std::string fileName;
  bool cancelled = false;

 private:
  NotifyFromNative* _notifier;
  WorkTimer _timer;
};

// Why a transfer was cancelled.
enum CancelReason : int {
  CANCEL_BY_HOST = 0,
  CANCEL_BY_PHONE_RECEIVER = 1,  // the phone stopped receiving (packet 45)
  CANCEL_BY_PHONE_SENDER = 2,    // the phone stopped sending (packet 44)
  CANCEL_LINK_DROPPED = 3,
  CANCEL_AFTER_FAILURE = 4,
};

class FileSocketController : public ISocketManagerListener,
                             public IThreadLooperListener,
                             public IInternalEventListener {
 public:
  FileSocketController(SecurityHandler* security, MessageHandler* handler, NotifyFromNative* notifier,
                       bool serverRole, int port, LinkClock& clock = systemLinkClock());
  ~FileSocketController() override;
  FileSocketController(const FileSocketController&) = delete;
  FileSocketController& operator=(const FileSocketController&) = delete;

  // Starts the socket and opens the channel; the socket manager's result. Secured: the
  // channel sends and takes records only (the exchange runs on the event channel).
  int createSocket(const char* serverAddress, const char* localAddress, bool secured);
  // 1 when already closed, else 0 once the socket and the transfers are down.
  int closeSocket();
  // A copy of the folder; -5999 for none (no folder is left then).
  int setFileRecvFolder(const char* folder);
  // Queues the file (or a folder, as a start of size 0 and an end); 0, -2999 without a peer,
  // -2984 when it cannot be opened, -2981 without a send thread.
  int sendFile(const char* path, const char* relativePath);
  static int64_t getFileSize(const char* path);
  // A start that finds no receive folder is tried this many times more, this far apart.
  static constexpr int kStartRetries = 10;
  static constexpr win::DWORD kStartRetryMs = 100;
  int cancel_send_file(int reason);
  int cancel_recv_file(int reason);
  void prepareSendLoopers();
  // One file packet from the phone (40, 41, 42, 47): 0, 1 for another type.
  int receiveFile(std::vector<uint8_t> packet);
  int receiveCancelReason() const { return _receiveCancelReason; }
  int socketCount() const { return _socketCount; }
  SocketManager* socketManager() { return _socketManager.get(); }

  void onAcceptListener(int socketId, const char* peerAddress) override;
  void onConnectedListener(int socketId, const char* peerAddress) override;
  void onConnectionFailedListener() override;
  void onReceiveListener(int socketId, const char* peerAddress, std::vector<uint8_t> packet) override;
  void onClientCloseListener(int socketId, const char* peerAddress) override;
  void onSocketDestroy() override;
  void onThreadLooperListener(int code, int looperId, int a, int b, const char* name) override;
  void onInternalEventListener(int event, int value, int origin1, int origin2, const char* text) override;

 private:
  bool hasPeer() const { return _hasPeer; }
  void gotPeer(const char* peerAddress);
  void handlePacket(std::vector<uint8_t> packet, bool fromRecord);

  PalMutex _mutex{"FileSocketMutex"};
  int _socketCount = 1;
  std::atomic<int> _sendCancelReason{-1};
  std::atomic<int> _receiveCancelReason{-1};
  std::unique_ptr<SocketManager> _socketManager;
  std::mutex _folderLock;
  std::optional<std::string> _receiveFolder;
  std::unique_ptr<FileSendManager> _currentSend;
  std::unique_ptr<FileRecvManager> _currentReceive;
  int _startRetries = 0;
  MessageHandler* _handler;
  NotifyFromNative* _notifier;
  std::atomic<bool> _closed{true};
  std::atomic<bool> _hasPeer{false};
  SecurityHandler* _security;
  PalSemaphore _receiveDone;
  LinkClock& _clock;
};

}  // namespace MorvaneKeldaNamespace
