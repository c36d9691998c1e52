// The process's observers: one per kind of event that the device logic, the
// keyboard-and-mouse manager, the screen-sharing logic and the phone features hand to the user
// interface. Each is made when it is first asked for.
//
// The application makes the pool during start-up and releases it at exit, after the UI loop
// has ended. Release empties every observer's list and closes it, so that a thread still
// running then, or one that kept an observer (as the favourite-app logic keeps its events),
// posts into nothing. The pool and its observers stay allocated until the process ends, for
// the same reason: no thread is left holding freed memory.
//
// Threads: GetInstance and the getters on any thread; ReleaseInstance on the UI thread.
#pragma once

#include <memory>
#include <mutex>

#include "app/link/SCallEventObserver.h"
#include "app/link/SDeviceConnectionEventObserver.h"
#include "app/link/SKmsEventObserver.h"
#include "app/link/SMusicStreamingEventObserver.h"
#include "app/link/SPssEventObserver.h"
#include "app/link/SRemoteShareItemEventObserver.h"

class SObserverPool {
 public:
  // The pool, made on the first call; nothing once it has been released (a second pool is
  // never made). Callers check the result and do nothing more without one.
  static SObserverPool* GetInstance();
  // At exit: from now on GetInstance answers nothing, every observer's list is empty (the
  // delegates are not touched), and posts are dropped. Records still queued are not
  // delivered to anyone.
  static void ReleaseInstance();

  // Each observer, made with an empty list on the first call; once the pool is released, a
  // closed one.
  SDeviceConnectionEventObserver* GetDeviceConnectionEventObserver();
  SRemoteShareItemEventObserver* GetRemoteShareItemEventObserver();
  SCallEventObserver* GetCallEventObserver();
  SPssEventObserver* GetPssEventObserver();
  SKmsEventObserver* GetKmsEventObserver();
  SMusicStreamingEventObserver* GetMusicStreamingEventObserver();

  SObserverPool(const SObserverPool&) = delete;
  SObserverPool& operator=(const SObserverPool&) = delete;

 private:
  SObserverPool();
  // Never called: the pool is kept until the process ends (see above).
  ~SObserverPool();
  template <class T>
  T* Get(std::unique_ptr<T>& observer);
  void Release();

  std::mutex _lock;  // the members and _released
  bool _released = false;
  std::unique_ptr<SDeviceConnectionEventObserver> _deviceConnection;
  std::unique_ptr<SRemoteShareItemEventObserver> _remoteShareItem;
  std::unique_ptr<SCallEventObserver> _call;
  std::unique_ptr<SPssEventObserver> _pss;
  std::unique_ptr<SKmsEventObserver> _kms;
  std::unique_ptr<SMusicStreamingEventObserver> _music;
};
