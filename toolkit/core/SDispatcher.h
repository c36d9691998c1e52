// The UI thread's loop and the calls other threads hand to it.
//
// Between window messages the loop delivers the records other threads posted, steps the
// animations and redraws the agents that were marked dirty; with nothing to do it waits for
// a message, a posted record (which wakes it) or the next animation step. The same loop,
// entered again with a frame, runs modal windows until they close.
//
// Threads: PostInvoke and MarkDirty from any thread; everything else on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/win/WinUser.h"

namespace win {
class CWnd;
}
class IDispatcherInvokeDelegate;
class SWindowAgent;

// The category of a property change, delivered to SNotifyPropertyChanged.
constexpr int kInvokePropertyChanged = 2001;

// One call handed to the UI thread. Derived records add an event index and their arguments;
// the dispatcher deletes a record after its delivery, after its receiver threw, and when it
// is skipped, running the derived destructor.
class SInvokeArgument {
 public:
  SInvokeArgument() = default;
  explicit SInvokeArgument(int category_, int value_ = 0) : category(category_), value(value_) {}
  virtual ~SInvokeArgument() = default;

  int category = 0;
  int value = 0;  // for 2001 the number of the property that changed
  IDispatcherInvokeDelegate* target = nullptr;

 private:
  friend class SDispatcher;
  friend class IDispatcherInvokeDelegate;
  uint64_t _targetSerial = 0;  // which receiver at that address it was posted to
};

// A receiver of records. While it lives it is known to the dispatcher; its destruction frees
// the records still waiting for it, and none is ever delivered to it afterwards. Construct
// and destroy receivers on the UI thread.
class IDispatcherInvokeDelegate {
 public:
  IDispatcherInvokeDelegate();
  virtual ~IDispatcherInvokeDelegate();
  IDispatcherInvokeDelegate(const IDispatcherInvokeDelegate&) = delete;
  IDispatcherInvokeDelegate& operator=(const IDispatcherInvokeDelegate&) = delete;

  // UI thread; the record is deleted when the call returns.
  virtual void Dispatcher_Invoked(SInvokeArgument* record) = 0;

 private:
  friend class SDispatcher;
  uint64_t _serial;
};

// One nested run of the loop; it returns once `continueRunning` is 0.
class SDispatcherFrame {
 public:
  virtual ~SDispatcherFrame() = default;
  int continueRunning = 1;
};

class SDispatcher {
 public:
  // The first dispatcher constructed is the process's until it is destroyed.
  SDispatcher();
  // Records still queued are freed undelivered.
  virtual ~SDispatcher();
  SDispatcher(const SDispatcher&) = delete;
  SDispatcher& operator=(const SDispatcher&) = delete;

  static SDispatcher* GetInstance();
  friend class IDispatcherInvokeDelegate;

  // Runs the loop on the calling thread until the frame's flag is 0 (answers 1) or the quit
  // message arrives (0); with no frame, until the quit message.
  int PushFrame(SDispatcherFrame* frame);
  // Any thread. The dispatcher owns the record from now on; without a target it is freed
  // and false answered. Wakes the UI thread.
  bool PostInvoke(std::unique_ptr<SInvokeArgument> record, IDispatcherInvokeDelegate* target);
  // UI thread: delivers, in posting order, what was posted before the call.
  void RunInvokes();
  // UI thread: redraws each agent marked dirty once. A mark made while drawing waits for the
  // next pass.
  void RedrawDirty();
  // Any thread: 1 redraw the agent at the next pass, 0 forget it (its destructor).
  void MarkDirty(SWindowAgent* agent, int flag);
  bool HasDirty();

  // The top-level frame window made last; redrawing waits for the first.
  void SetCurrentFrameWindow(win::CWnd* frame) { _currentFrameWindow = frame; }
  win::CWnd* GetCurrentFrameWindow() const { return _currentFrameWindow; }
  void SetUIThreadId(DWORD id) { _uiThreadId = id; }
  DWORD GetUIThreadId() const { return _uiThreadId; }
  int IsQuit() const { return _quit; }
  int IsRunning() const { return _running; }

  // How the idle phase waits: for the queue (a message, a posted record or the next
  // animation step), or, as the loop once did, 1 ms at a time, which the benchmark measures
  // against.
  enum class IdleWait { kQueue, kSleepOneMs };
  void SetIdleWait(IdleWait wait) { _idleWait = wait; }
  // How many times the idle phase has waited.
  uint64_t GetIdleWaits() const { return _idleWaits.load(); }

 private:
  void DrawPass();
  void IdleWaitOnce();

  int _quit = 0;
  int _running = 0;
  int _depth = 0;  // nested runs of the loop on the UI thread
  std::vector<std::pair<SWindowAgent*, int>> _dirty;
  // The set being drawn, so that an agent destroyed meanwhile is forgotten in it too.
  std::vector<std::pair<SWindowAgent*, int>> _drawing;
  std::vector<std::unique_ptr<SInvokeArgument>> _invokes;
  std::atomic<size_t> _invokeCount{0};
  win::CWnd* _currentFrameWindow = nullptr;
  win::CRITICAL_SECTION _invokeLock;
  win::CRITICAL_SECTION _dirtyLock;
  std::atomic<DWORD> _uiThreadId{0};
  IdleWait _idleWait = IdleWait::kQueue;
  std::atomic<uint64_t> _idleWaits{0};
};

// Observers of numbered properties, told on the UI thread.
class IReceiverPropertyChanged {
 public:
  virtual ~IReceiverPropertyChanged() = default;
  virtual void OnPropertyChanged(int property) = 0;
};

// Fans a property change (category 2001) out to its observers, in list order.
class SNotifyPropertyChanged : public IDispatcherInvokeDelegate {
 public:
  void Dispatcher_Invoked(SInvokeArgument* record) override;
  std::vector<IReceiverPropertyChanged*> observers;
};
