#include "toolkit/core/SDispatcher.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "corvex/Log.h"
#include "platform/afx/WinApp.h"
#include "platform/sync/Clock.h"
#include "platform/win/ModalLoop.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SWindowAgent.h"

namespace {

std::atomic<SDispatcher*> processDispatcher{nullptr};

// The receivers alive, each with the serial it was given: a record is delivered only to the
// receiver it was posted to, never to a later one that happens to share its address.
struct Receivers {
  std::mutex lock;
  std::unordered_map<IDispatcherInvokeDelegate*, uint64_t> alive;
  uint64_t next = 0;
};

Receivers& LiveReceivers() {
  static Receivers* receivers = new Receivers;  // outlives every static receiver
  return *receivers;
}

bool IsAlive(IDispatcherInvokeDelegate* target, uint64_t serial) {
  Receivers& r = LiveReceivers();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.alive.find(target);
  return found != r.alive.end() && found->second == serial;
}

uint64_t SerialOf(IDispatcherInvokeDelegate* target) {
  Receivers& r = LiveReceivers();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.alive.find(target);
  return found == r.alive.end() ? 0 : found->second;
}

}  // namespace

IDispatcherInvokeDelegate::IDispatcherInvokeDelegate() {
  Receivers& r = LiveReceivers();
  std::lock_guard<std::mutex> hold(r.lock);
  _serial = ++r.next;
  r.alive[this] = _serial;
}

IDispatcherInvokeDelegate::~IDispatcherInvokeDelegate() {
  {
    Receivers& r = LiveReceivers();
    std::lock_guard<std::mutex> hold(r.lock);
    r.alive.erase(this);
  }
  SDispatcher* dispatcher = processDispatcher.load();
  if (!dispatcher) return;
  // Freed outside the lock: a record's destructor may post.
  std::vector<std::unique_ptr<SInvokeArgument>> cancelled;
  {
    win::CriticalSectionLock hold(&dispatcher->_invokeLock);
    auto& list = dispatcher->_invokes;
    for (auto& record : list)
      if (record && record->target == this && record->_targetSerial == _serial)
        cancelled.push_back(std::move(record));
    std::erase_if(list, [](const std::unique_ptr<SInvokeArgument>& record) { return !record; });
    dispatcher->_invokeCount = list.size();
  }
}

SDispatcher::SDispatcher() {
  win::InitializeCriticalSectionEx(&_invokeLock, 0, 0);
  win::InitializeCriticalSectionEx(&_dirtyLock, 0, 0);
  SDispatcher* none = nullptr;
  processDispatcher.compare_exchange_strong(none, this);
}

SDispatcher::~SDispatcher() {
  SDispatcher* self = this;
  processDispatcher.compare_exchange_strong(self, nullptr);
  {
    win::CriticalSectionLock hold(&_invokeLock);
    _invokes.clear();
  }
  win::DeleteCriticalSection(&_invokeLock);
  win::DeleteCriticalSection(&_dirtyLock);
}

SDispatcher* SDispatcher::GetInstance() { return processDispatcher.load(); }

bool SDispatcher::PostInvoke(std::unique_ptr<SInvokeArgument> record, IDispatcherInvokeDelegate* target) {
  if (!record || !target) return false;
  const uint64_t serial = SerialOf(target);
  {
    win::CriticalSectionLock hold(&_invokeLock);
    record->target = target;
    record->_targetSerial = serial;
    _invokes.push_back(std::move(record));
    _invokeCount = _invokes.size();
  }
  if (const DWORD ui = _uiThreadId.load()) win::WakeThread(ui);
  return true;
}

void SDispatcher::RunInvokes() {
  if (_invokeCount.load() == 0) return;
  std::vector<std::unique_ptr<SInvokeArgument>> batch;
  {
    win::CriticalSectionLock hold(&_invokeLock);
    batch.swap(_invokes);
    _invokeCount = 0;
  }
  for (auto& record : batch) {
    if (!record || !record->target) continue;
    // A receiver destroyed by an earlier record of this batch is not called.
    if (!IsAlive(record->target, record->_targetSerial)) continue;
    try {
      record->target->Dispatcher_Invoked(record.get());
    } catch (const std::exception& error) {
      _Log(1, L"SDispatcher::RunInvokes", __LINE__, L"A receiver of category %d threw: %hs", record->category,
           error.what());
    } catch (...) {
      _Log(1, L"SDispatcher::RunInvokes", __LINE__, L"A receiver of category %d threw.", record->category);
    }
    record.reset();
  }
}

void SDispatcher::MarkDirty(SWindowAgent* agent, int flag) {
  win::CriticalSectionLock hold(&_dirtyLock);
  auto entry =
      std::find_if(_dirty.begin(), _dirty.end(), [agent](const auto& e) { return e.first == agent; });
  if (entry != _dirty.end())
    entry->second = flag;
  else
    _dirty.emplace_back(agent, flag);
  // An agent that goes while the set it is in is being drawn is not drawn after it.
  if (flag == 0)
    for (auto& drawing : _drawing)
      if (drawing.first == agent) drawing.second = 0;
}

bool SDispatcher::HasDirty() {
  win::CriticalSectionLock hold(&_dirtyLock);
  return !_dirty.empty();
}

void SDispatcher::RedrawDirty() {
  // The lock is the UI thread's for the whole step; a mark made while drawing re-enters it
  // and lands in the fresh set, which survives to the next pass.
  win::CriticalSectionLock hold(&_dirtyLock);
  _drawing.swap(_dirty);
  _dirty.clear();
  for (size_t i = 0; i < _drawing.size(); ++i) {
    SWindowAgent* agent = _drawing[i].first;
    if (!agent || _drawing[i].second != 1) continue;
    win::CWnd* wnd = agent->GetFrameWnd();
    if (!wnd || !wnd->m_hWnd || !win::IsWindow(wnd->m_hWnd)) continue;
    if (!agent->_root || !agent->_drawingContext) continue;
    if (agent->_filterMode) agent->_dirtyTarget = agent->_root;
    SWindowBase* target = agent->_dirtyTarget;
    if (!target) continue;
    agent->_dirtyTarget = nullptr;
    target->Redraw();
  }
  _drawing.clear();
}

void SDispatcher::DrawPass() {
  if (_currentFrameWindow && HasDirty()) {
    SAnimationEngine::AnimationStep(1);
    RedrawDirty();
  } else {
    SAnimationEngine::AnimationStep(0);
  }
}

void SDispatcher::IdleWaitOnce() {
  ++_idleWaits;
  if (_idleWait == IdleWait::kSleepOneMs) {
    win::Sleep(1);
    return;
  }
  win::MsgWaitForMultipleObjects(0, nullptr, FALSE, SAnimationEngine::GetWaitTime(), win::QS_ALLINPUT);
}

int SDispatcher::PushFrame(SDispatcherFrame* frame) {
  _running = 1;
  // The outermost run keeps the queued calls and redraws going inside the framework's own
  // modal loops, and makes its thread the UI thread unless the application did (Run).
  const bool outermost = _depth++ == 0;
  const bool namesThread = outermost && _uiThreadId.load() == 0;
  if (namesThread) _uiThreadId = win::GetCurrentThreadId();
  if (outermost)
    win::SetModalLoopIdleHook([this] {
      RunInvokes();
      RedrawDirty();
    });
  struct Leave {
    SDispatcher* self;
    bool outermost;
    bool namesThread;
    ~Leave() {
      --self->_depth;
      if (outermost) win::SetModalLoopIdleHook({});
      if (namesThread) self->_uiThreadId = 0;
    }
  } leave{this, outermost, namesThread};

  // A frame can also end without a message of its own: an animation step or a queued call
  // closes its window, or a nested run took the quit message. Checked before each wait, so
  // the loop never waits for a message that will not come.
  // -1 while the run goes on, else what PushFrame answers.
  auto ended = [&] { return frame && !frame->continueRunning ? 1 : _quit ? 0 : -1; };
  MSG msg{};
  for (;;) {
    while (!win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_NOREMOVE)) {
      if (const int end = ended(); end >= 0) return end;
      RunInvokes();
      if (const int end = ended(); end >= 0) return end;
      if (_currentFrameWindow && HasDirty()) {
        SAnimationEngine::AnimationStep(1);
        RedrawDirty();
      } else if (!SAnimationEngine::AnimationStep(0)) {
        if (const int end = ended(); end >= 0) return end;
        IdleWaitOnce();
      }
    }
    do {
      if (!win::GetMessageW(&msg, nullptr, 0, 0)) {
        _quit = 1;
        return 0;
      }
      if (msg.message != win::WM_KICKIDLE && !win::AfxPreTranslateMessage(&msg)) {
        win::TranslateMessage(&msg);
        win::DispatchMessageW(&msg);
      }
      if (frame && !frame->continueRunning) return 1;
      if (_quit) return 0;
      DrawPass();
      RunInvokes();
    } while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_NOREMOVE));
    if (win::CWinApp* app = win::AfxGetApp()) {
      for (LONG count = 0; app->OnIdle(count); ++count) {
      }
    }
  }
}

void SNotifyPropertyChanged::Dispatcher_Invoked(SInvokeArgument* record) {
  if (!record || record->category != kInvokePropertyChanged || observers.empty()) return;
  const std::vector<IReceiverPropertyChanged*> copy = observers;
  for (IReceiverPropertyChanged* observer : copy)
    if (observer) observer->OnPropertyChanged(record->value);
}
