// The host-event side of the link: every result meant for the host is posted here as a link
// event and delivered, one at a time and in posting order, on the notify thread to the host's
// listener. Nothing in the library calls the host from a socket thread.
#pragma once

#include <atomic>
#include <mutex>

#include "notify/LinkEvent.h"
#include "notify/QueueThread.h"

class IMorvaneKeldaEventListener;

namespace MorvaneKeldaNamespace {

class NotifyFromNative {
 public:
  // The notify thread's messages: one event record, and the end.
  static constexpr win::UINT kEventMessage = 1027;
  static constexpr win::UINT kQuitMessage = 1028;
  static constexpr win::DWORD kStopWaitMs = 1000;

  NotifyFromNative();
  virtual ~NotifyFromNative();
  NotifyFromNative(const NotifyFromNative&) = delete;
  NotifyFromNative& operator=(const NotifyFromNative&) = delete;

  // Copies the text (length bytes; with length 0 or less, up to its terminator) and the second
  // text, and posts the record. 0 when it was taken, -1 when no one takes events (it is lost).
  // Any thread.
  int post(int code, int first, int second, const char* text, int length, int reserved = 0,
           const char* secondText = nullptr);
  int post(int code, int first, int second) { return post(code, first, second, nullptr, 0); }

  // A listener starts the notify thread (one that runs goes on); null stops it, waiting at
  // most 1 s. Any host thread.
  void setListener(IMorvaneKeldaEventListener* listener);
  IMorvaneKeldaEventListener* listener() const { return _listener; }
  // The host's answer at a file start: number the new file (true) or replace the old one. True
  // without a listener, so that nothing is replaced that the host did not agree to.
  bool queryFileReceiveOption();

  // Events go to target instead of the notify thread while it is set (tests); null ends that.
  void setTarget(LinkEventTarget* target);

  // Calls the listener's operation for the event (on the notify thread).
  void notify(LinkEvent& event);

  // Set once a common response holding "KMS_FT_SUPPORTED" has reached the host; never cleared.
  // The send threads then report a file by its whole path.
  static bool fileTransferSupported() { return s_fileTransferSupported.load(); }
  static void setFileTransferSupported() { s_fileTransferSupported = true; }

 private:
  static std::atomic<bool> s_fileTransferSupported;
  std::mutex _targetLock;
  LinkEventTarget* _target = nullptr;
  std::atomic<IMorvaneKeldaEventListener*> _listener{nullptr};
  QueueThread _thread;
};

}  // namespace MorvaneKeldaNamespace
