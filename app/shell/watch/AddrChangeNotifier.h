// Watches the PC's IPv4 address table on a thread of its own and tells its owner of each change
// (the main window starts looking for phones on Wi-Fi again when none is connected).
//
// The owner derives from the class, implements NotifyIpAddrChange and starts and stops the
// watch with SetNotifier from its own thread. The watch runs in the network namespace of the
// thread that starts it. An owner stops the watch in its own destructor: the one of this class
// stops it too, but by then the owner's part is gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/net/AddrChange.h"
#include "platform/text/CString.h"

class AddrChangeNotifier {
 public:
  AddrChangeNotifier();
  virtual ~AddrChangeNotifier();
  AddrChangeNotifier(const AddrChangeNotifier&) = delete;
  AddrChangeNotifier& operator=(const AddrChangeNotifier&) = delete;

  // Runs on the watch thread after each completed change, never after SetNotifier(FALSE) has
  // returned. The text is empty.
  virtual void NotifyIpAddrChange(CString text) = 0;

  // TRUE starts the watch (a second start does nothing); FALSE stops it and returns once the
  // watch thread has ended (from NotifyIpAddrChange itself it only asks the thread to end).
  // The owner's thread.
  void SetNotifier(BOOL isStart);

 private:
  void ChangeAddrWatcher();
  // Closes the request's handle once no thread uses it.
  void EndWatchThread();

  HANDLE waitHandle = nullptr;
  win::OVERLAPPED overlapped{};
  std::atomic<bool> isWatch{false};
  std::thread watchThread;
  // Held while the owner is called and while a failed request waits before it asks again.
  std::mutex _callLock;
  std::condition_variable _stopped;
};
