// The event channel: builds the link's event packets and hands them to the send thread of its
// socket, and takes apart what the phone sends, turning it into host events, key-exchange
// steps and file-channel actions.
//
// Threads: the senders run on host threads and only build and queue; onReceiveListener,
// onClientCloseListener and the reassembly belong to the socket's receive thread;
// onConnectedListener runs on its connect thread and holds it for the handshake wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "event/Reassembly.h"
#include "pal/LinkClock.h"
#include "platform/win/WinDef.h"
#include "socket/ISocketManagerListener.h"

namespace MorvaneKeldaNamespace {

class FileSocketController;
class MessageHandler;
class NotifyFromNative;
class SecurityHandler;
class SendThreadLooper;
class SocketManager;
class SocketManagerUDP;
struct SendTask;

class EventSocketController : public ISocketManagerListener {
 public:
  // The handshake: how long a new connection may take to bring its first data.
  static constexpr win::DWORD kHandshakeWaitMs = 500;
  static constexpr win::DWORD kHandshakeWaitUdpMs = 8000;

  EventSocketController(FileSocketController* files, MessageHandler* handler, SecurityHandler* security,
                        NotifyFromNative* notifier, bool serverRole, int port,
                        LinkClock& clock = systemLinkClock());
  ~EventSocketController() override;
  EventSocketController(const EventSocketController&) = delete;
  EventSocketController& operator=(const EventSocketController&) = delete;

  // Each returns 0 once its packet is queued, or -998, -2999, -2981 (see LinkResult.h).
  int sendKeyboardEvent(int action, int reserved, const uint8_t keys[4]);
  int sendMouseEvent(int action, int x, int y);
  int requestConfirmConnected();
  int respondConfirmConnected();
  int sendHeartBeatResponse();
  int changeWorkingDevice(bool working);
  int requestScreenResolution();
  int requestDeviceName();
  int sendCommonRequest(int requestId, const uint8_t* data, size_t length);
  int sendCommonResponse(int requestId, const uint8_t* data, size_t length);
  int sendClipboard(const uint8_t* text, size_t length);
  int cancelFileSending();
  int cancelFileReceiving();
  int sendReceiverReadyMessage();
  int sendSecurityHello(const uint8_t* password, size_t length);
  int sendSecurityAck();

  // Closes the connection (the send and receive threads with it, and a handshake in
  // progress); 0, -998 without a socket.
  int closeSocket();
  // Before the socket manager starts a connect: the handshake may run again.
  void prepareConnect();
  void setConnectRequested(bool requested) { _connectRequested = requested; }
  bool connectRequested() const { return _connectRequested; }
  SocketManager* socketManager() { return _socketManager.get(); }

  void onAcceptListener(int socketId, const char* peerAddress) override;
  void onConnectedListener(int socketId, const char* peerAddress) override;
  void onConnectionFailedListener() override;
  void onReceiveListener(int socketId, const char* peerAddress, std::vector<uint8_t> packet) override;
  void onClientCloseListener(int socketId, const char* peerAddress) override;
  void onSocketDestroy() override;

 private:
  // Data: the socket has received data since it connected. Connection: it is connected or
  // its connect handshake runs.
  enum class Needs { Data, Connection };
  struct SenderLog {
    const char* noManager;
    const char* notConnected;
    const char* noLooper = nullptr;  // null: "Send Thread Looper is not available"
  };
  // The send thread to queue on, or why there is none (the code, logged).
  int usableLooper(const SenderLog& log, Needs needs, std::shared_ptr<SendThreadLooper>& looper);
  int queue(const SenderLog& log, Needs needs, SendTask task);
  int sendCommonMessage(bool request, int requestId, const uint8_t* data, size_t length);
  int sendSecurityMessage(bool hello, const uint8_t* password, size_t length);
  // fromRecord: the packet came out of a record (it may not hold another one, nor a key
  // exchange step).
  void handlePacket(const char* peerAddress, std::vector<uint8_t> packet, bool fromRecord);
  void receiveKeyExchange(const char* peerAddress, int version, const uint8_t* payload, size_t length);
  void receiveClipboard(int type, const uint8_t* payload, size_t length);
  void receiveCommonMessage(int type, const uint8_t* payload, size_t length);
  void connectionConfirmed(const char* peerAddress);
  void post(int code, int first, int second, const char* text = nullptr, int length = 0, int reserved = 0);
  // On a network link: a new datagram path to the peer in place of the old one.
  void rebuildUdp(const char* peerAddress);
  void closeUdp();

  FileSocketController* _files;
  std::unique_ptr<SocketManager> _socketManager;
  std::mutex _udpLock;
  std::mutex _receiveLock;  // the reassembly state
  std::unique_ptr<SocketManagerUDP> _udp;
  MessageHandler* _handler;
  NotifyFromNative* _notifier;
  SecurityHandler* _security;
  ClipboardReassembly _clipboard;
  CommonMessageReassembly _common;
  std::atomic<bool> _connectRequested{false};
  win::HANDLE _connectWait;  // manual reset: set to end a handshake wait early
  LinkClock& _clock;
};

}  // namespace MorvaneKeldaNamespace
