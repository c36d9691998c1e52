// The host-event side of the link: every result meant for the host is posted here as a link
// event and delivered, one at a time and in posting order, to the host's listener. Nothing in
// the library calls the host from a socket thread.
#pragma once

#include <atomic>
#include <mutex>

#include "notify/LinkEvent.h"

namespace MorvaneKeldaNamespace {

class NotifyFromNative {
 public:
  NotifyFromNative() = default;
  virtual ~NotifyFromNative();
  NotifyFromNative(const NotifyFromNative&) = delete;
  NotifyFromNative& operator=(const NotifyFromNative&) = delete;

  // Copies the text (length bytes; with length 0 or less, up to its terminator) and the second
  // text, and posts the record. 0 when it was taken, -1 when no one takes events (it is lost).
  // Any thread.
  int post(int code, int first, int second, const char* text, int length, int reserved = 0,
           const char* secondText = nullptr);
  int post(int code, int first, int second) { return post(code, first, second, nullptr, 0); }

  // Where events go from now on; null drops them.
  void setTarget(LinkEventTarget* target);

  // Set once a common response holding "KMS_FT_SUPPORTED" has reached the host; never cleared.
  // The send threads then report a file by its whole path.
  static bool fileTransferSupported() { return s_fileTransferSupported.load(); }
  static void setFileTransferSupported() { s_fileTransferSupported = true; }

 private:
  static std::atomic<bool> s_fileTransferSupported;
  std::mutex _targetLock;
  LinkEventTarget* _target = nullptr;
};

}  // namespace MorvaneKeldaNamespace
