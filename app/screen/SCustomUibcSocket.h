// The input channel of the raw-stream mode: while the phone sends its screen as raw H.264, the
// PC's mouse and keyboard go to it as one compact JSON text per event over a client connection
// to the phone's port 38300, framed as on the main channel (big-endian payload length and
// request number, then the text with a 0 byte after it).
//
// Threads: EnabledMainUIBC and DisableMainUIBC on the UI thread (the display panel, the slot
// registry); the senders on the thread of the interface's input handler. Queueing hands a copy
// of the packet to the socket's send thread and never waits for the phone.
#pragma once

#include <atomic>
#include <string>

#include "app/link/MorvaneKeldaMainSocket.h"
#include "app/messages/Json.h"

// The "MSG" of an input message.
enum CustomUibcMessageKind : int {
  CUSTOM_UIBC_TOUCH_EVENT = 0,
  CUSTOM_UIBC_KEY_EVENT = 1,
  CUSTOM_UIBC_MOUSE_EVENT = 2,
};

class SCustomUibcSocket : public MorvaneKeldaMainSocket {
 public:
  // The phone's port of the channel.
  static constexpr int kPhonePort = 38300;
  // Request numbers run 1 to kMaxRequestNumber and start again at 1.
  static constexpr int kMaxRequestNumber = 1000;

  // phonePort: the phone's port, which tests replace with their own.
  explicit SCustomUibcSocket(int phonePort = kPhonePort) : _phonePort(phonePort) {}

  // Connects to the phone at address; failures are only logged (later sends then fail to queue).
  void EnabledMainUIBC(const std::wstring& address);
  // Disconnects and destroys the connection, unless a disable runs somewhere in the process.
  void DisableMainUIBC();

  // Left button down, up and pointer moves at a phone-screen point; key down and up by the
  // phone's key code.
  void SendTouchDown(int x, int y);
  void SendTouchUp(int x, int y);
  void SendTouchMove(int x, int y);
  void SendKeyDown(int key);
  void SendKeyUp(int key);

  // Frames and queues one message {"TYPE":"NOTI","MSG":<kind>,"PARAM":param}; another kind
  // leaves "MSG" out. Records the time of this input for the download throttle either way.
  void SendMessageReq(const json::Object& param, int kind);

  // The request number of the last message (0 before the first).
  int GetRequestCounter() const { return _requestCounter; }

 private:
  void SendTouch(int eventType, int x, int y);
  void SendKey(int key, int motion);

  const int _phonePort;
  std::atomic<int> _requestCounter{0};
};
