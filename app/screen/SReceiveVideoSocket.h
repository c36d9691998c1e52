// The receiver of the raw screen stream: the phone sends its screen as raw H.264 over a framed
// TCP video socket instead of RTSP, RTP and a transport stream. Connect opens the socket to
// the phone and waits for the phone's first video packet; from then on every packet goes to
// the delegate (the stream player) on the socket's receive thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/link/SReceiveBaseSocket.h"

namespace MorvaneKeldaMain {

// Implemented by the stream player. Thread: the video socket's receive thread. The bytes are
// valid for the call only.
class IReceiveVideoSocketDelegate {
 public:
  virtual ~IReceiveVideoSocketDelegate() = default;
  // A request packet: the phone's video data. The first one is what Connect waits for.
  virtual void ReceiveVideo_VideoPacket(const unsigned char* data, int length) = 0;
  // A response packet.
  virtual void ReceiveVideo_ResponsePacket(const unsigned char* data, int length) = 0;
};

// Results of Connect besides the socket's own (SocketResult).
enum ReceiveVideoConnectResult : int {
  RECEIVE_VIDEO_CONNECT_OK = 0,
  RECEIVE_VIDEO_NO_FIRST_FRAME = -1993,  // no video packet came in any of the tries
};

struct ReceiveVideoSocketOptions {
  int firstFrameTries = 3;
  std::chrono::milliseconds firstFrameWait{2000};  // per try
};

class SReceiveVideoSocket : private IReceiveSocketDelegate {
 public:
  explicit SReceiveVideoSocket(ReceiveVideoSocketOptions options = {});
  ~SReceiveVideoSocket() override;
  SReceiveVideoSocket(const SReceiveVideoSocket&) = delete;
  SReceiveVideoSocket& operator=(const SReceiveVideoSocket&) = delete;

  // Not owned; null detaches it. Any thread.
  void SetDelegate(IReceiveVideoSocketDelegate* delegate) { _delegate = delegate; }

  // Connects to the phone's video port and waits for its first video packet; a try without
  // one is disconnected before the next. 0, RECEIVE_VIDEO_NO_FIRST_FRAME, or the socket's
  // own negative result. Connects of all receivers in the process run one at a time.
  // Thread: the owner's.
  int Connect(const char* address, int port);
  // Disconnects and destroys the socket; a later Connect starts afresh. Thread: the owner's.
  void Close();

  // For a host that ends with the stream: waits until the phone ended the connection of the
  // last try (it closed, or the socket failed); false at the deadline. Thread: the owner's.
  bool WaitDisconnected(std::chrono::milliseconds timeout);

 private:
  void onDisconnected(int connectionType, const wchar_t* peerAddress) override;
  void onError(int errorCode, int detail) override;
  void onReceiveRequestData(int connectionId, const char* payload, int length, int flag) override;
  void onReceiveResponseData(int connectionId, const char* payload, int length, int flag) override;
  void MarkGone();

  const ReceiveVideoSocketOptions _options;
  std::string _address;
  int _port = 0;
  std::unique_ptr<SReceiveBaseSocket> _socket;
  std::atomic<IReceiveVideoSocketDelegate*> _delegate{nullptr};
  // The receive event: present (_waiting) only while Connect waits.
  std::mutex _eventLock;
  std::condition_variable _eventChanged;
  bool _waiting = false;
  bool _frameArrived = false;
  bool _gone = false;
};

}  // namespace MorvaneKeldaMain
