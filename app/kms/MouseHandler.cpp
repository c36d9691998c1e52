#include "app/kms/MouseHandler.h"

#include <cmath>

#include "app/kms/Monitor.h"
#include "app/kms/PhoneInfo.h"
#include "app/link/SKmsEventObserver.h"
#include "app/link/SObserverPool.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SHotKeyManager.h"
#include "platform/sync/Sync.h"
#include "platform/win/Input.h"
#include "platform/win/Version.h"

using namespace win;

// The framework thread that carries the hook: its loop runs the hook procedure and the
// handler's thread messages.
class MouseHookThread : public CWinThread {
 public:
  MouseHookThread() { m_bAutoDelete = FALSE; }
  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override {
    if (MouseHandler* handler = _handler.load(); handler && handler->_hookThread.load() == this) handler->RemoveHook();
    return CWinThread::ExitInstance();
  }
  void OnRunHook(WPARAM, LPARAM) { _handler.load()->RunHookProc(); }
  void OnUnHook(WPARAM, LPARAM) { _handler.load()->UnHookProc(); }
  void OnDragDropStart(WPARAM, LPARAM) { _handler.load()->DragDropStartProc(); }
  void OnCancelDragOut(WPARAM, LPARAM) { _handler.load()->CancelDragOutProc(); }
  std::atomic<MouseHandler*> _handler{nullptr};
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MouseHookThread, CWinThread)
ON_THREAD_MESSAGE(MouseHandler::kRunHookMessage, &MouseHookThread::OnRunHook)
ON_THREAD_MESSAGE(MouseHandler::kUnHookMessage, &MouseHookThread::OnUnHook)
ON_THREAD_MESSAGE(MouseHandler::kDragDropStartMessage, &MouseHookThread::OnDragDropStart)
ON_THREAD_MESSAGE(MouseHandler::kCancelDragOutMessage, &MouseHookThread::OnCancelDragOut)
END_MESSAGE_MAP()

namespace {

std::atomic<MouseHandler*> gInstance{nullptr};
std::atomic<HHOOK> gHook{nullptr};
// The hook's point of the last event that stayed on the PC (or of the last one while the
// phone had the mouse), and the last monitor that held a hook point.
std::atomic<POINT> _lastPcPoint{POINT{}};
std::atomic<RECT> _currentMonitorRect{RECT{}};
// The move the move thread sends next, relative to the phone's rectangle, as one unit.
std::atomic<POINT> _pendingMove{POINT{}};
std::atomic<int> _pendingLinkId{0};
std::atomic<bool> _isMoveEventPending{false};
std::atomic<int> _lastMoveResult{0};
std::atomic<POINT> _lastSentMove{POINT{}};
std::atomic<int> _moveInterval{30};
std::atomic<double> _mouseSpeed{1.0};

constexpr const wchar_t* kTrue = L"True";
constexpr const wchar_t* kFalse = L"False";
// How often a refused read of the PC cursor is tried again before the hook's own last point
// stands in (a secure desktop refuses it for as long as it is up).
constexpr int kCursorReadTries = 3;

bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool Between(int v, int low, int high) { return v > low && v < high; }

bool IsWindows7OrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return false;
  return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 1);
}

}  // namespace

MouseHandler::MouseHandler(std::shared_ptr<win::Clock> clock)
    : _hookWatchdog(this, EnvironVar::GetLowLevelHooksTimeout(), std::move(clock)) {}

MouseHandler::~MouseHandler() {
  _stopMoveThread = true;
  _moveWake.notify_all();
  std::lock_guard<std::mutex> hold(_moveLock);
  if (_moveThread.joinable()) _moveThread.join();
}

MouseHandler* MouseHandler::GetInstance(std::shared_ptr<win::Clock> clock) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex) {
    const DWORD waited = WaitForSingleObject(mutex, kMutexWaitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      if (!gInstance.load()) {
        std::unique_ptr<MouseHandler> handler(new MouseHandler(std::move(clock)));
        auto* thread = new MouseHookThread();
        thread->_handler = handler.get();
        handler->_hookThread = thread;
        if (afx::StartThread(thread, THREAD_PRIORITY_NORMAL, 0, 0, nullptr)) {
          gInstance = handler.release();
        } else {
          delete thread;
          _Log(0, L"MouseHandler::GetInstance", __LINE__, L"the hook thread did not start");
        }
      }
      ReleaseMutex(mutex);
    } else {
      _Log(0, L"MouseHandler::GetInstance", __LINE__, L"the mutex %s was not had in %u ms", kMutexName,
           unsigned(kMutexWaitMs));
    }
    CloseHandle(mutex);
  }
  return gInstance.load();
}

MouseHandler::MouseEventType MouseHandler::EventTypeFor(WPARAM message, DWORD mouseData) {
  switch (message) {
    case WM_LBUTTONUP:
      return kLeftUp;
    case WM_LBUTTONDOWN:
      return kLeftDown;
    case WM_RBUTTONUP:
      return kRightUp;
    case WM_RBUTTONDOWN:
      return kRightDown;
    case WM_MBUTTONUP:
      return kMiddleUp;
    case WM_MBUTTONDOWN:
      return kMiddleDown;
    case WM_MOUSEWHEEL:
      return short(HIWORD(mouseData)) > 0 ? kWheelUp : kWheelDown;
    default:
      return kMove;
  }
}

void MouseHandler::Post(UINT message) {
  if (MouseHookThread* thread = _hookThread.load()) thread->PostThreadMessage(message, 0, 0);
}

void MouseHandler::RunHook() { Post(kRunHookMessage); }

void MouseHandler::UnHook() {
  SetInactive();
  Post(kCancelDragOutMessage);
  Post(kUnHookMessage);
}

int MouseHandler::GetStatus() {
  if (_isPaused) return 1;
  return gHook.load() ? 0 : 2;
}

void MouseHandler::SetMoveInterval(int milliseconds) { _moveInterval = milliseconds; }

void MouseHandler::SetMouseSpeed(double speed) { _mouseSpeed = speed; }

void MouseHandler::Tell(const CString& text) {
  if (IInputObserver* observer = _observer.load()) observer->OnMessage(text);
}

void MouseHandler::RunHookProc() {
  _Log(0, L"MouseHandler::RunHookProc", __LINE__, L"========== KMS Mouse RunHook Process (+) ==========");
  _hookWatchdog.Cancel();
  RemoveHook();
  _hookWatchdog.Start();
  const HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, &MouseHandler::LowLevelMouseProc, nullptr, 0);
  if (!hook)
    _Log(0, L"MouseHandler::RunHookProc", __LINE__, L"[%s] SetWindowsHookEx() returns NULL. (GetLastError() returns 0x%08X.",
         L"MouseHandler::RunHookProc", unsigned(GetLastError()));
  gHook = hook;
  _Log(0, L"MouseHandler::RunHookProc", __LINE__, L"========== KMS Mouse RunHook Process (-) ==========");
}

void MouseHandler::UnHookProc() {
  if (!gHook.load()) return;
  _hookWatchdog.Cancel();
  RemoveHook();
}

void MouseHandler::RemoveHook() {
  const HHOOK hook = gHook.load();
  if (!hook) return;
  if (UnhookWindowsHookEx(hook))
    gHook = nullptr;
  else
    _Log(0, L"MouseHandler::UnHookProc", __LINE__, L"[%s] UnhookWindowsHookEx() returns FALSE. (GetLastError() returns 0x%08X.",
         L"MouseHandler::UnHookProc", unsigned(GetLastError()));
}

void MouseHandler::WaitableTimer_OnTimer(SWaitableTimer*) {
  _hookWatchdog.Cancel();
  if (IsWindows7OrLater()) RunHook();
}

void MouseHandler::CancelDragOutProc() {
  if (IKmsPhoneDrag* drag = _phoneDrag.load()) drag->CancelDragOut();
}

void MouseHandler::DragDropStartProc() {
  _Log(0, L"MouseHandler::DragDropStartProc", __LINE__, L"[MorvaneKelda Connection] DragDropStartProc");
  IKmsPhoneDrag* drag = _phoneDrag.load();
  if (!drag) return;
  auto* next = new MouseHookThread();
  next->_handler = this;
  if (!afx::StartThread(next, THREAD_PRIORITY_NORMAL, 0, 0, nullptr)) {
    delete next;
    _Log(0, L"MouseHandler::DragDropStartProc", __LINE__, L"no hook thread for the drag: the drag is not taken over");
    return;
  }
  // The drag's loop is modal on this thread: the new thread carries the hook meanwhile, and
  // starts as a fresh hook would, with no button held.
  auto* current = static_cast<MouseHookThread*>(AfxGetThread());
  // The handler may be released while the drag runs: this thread forgets it from here on.
  if (current) current->_handler = nullptr;
  _isMouseDownInPc = false;
  _isMouseDownInPhone = false;
  _isPaused = false;
  _hookThread = next;
  RunHook();
  _isKmsEnabled = 1;
  const HICON cursor = _dragCursor.load();
  drag->RunDragToPc(cursor);
  // No member of the handler from here on. This thread is no longer the handler's; it ends and the framework deletes it.
  if (current) current->m_bAutoDelete = TRUE;
  PostQuitMessage(0);
}

LRESULT MouseHandler::LowLevelMouseProc(int code, WPARAM message, LPARAM event) {
  MouseHandler* self = gInstance.load();
  if (message == WM_LBUTTONUP && self) self->_isDragReady = 0;
  if (!self || !event) {
    const HHOOK hook = gHook.load();
    return hook ? CallNextHookEx(hook, code, message, event) : 1;
  }
  return self->OnMouse(code, message, *reinterpret_cast<const MSLLHOOKSTRUCT*>(event), event);
}

LRESULT MouseHandler::OnMouse(int code, WPARAM message, const MSLLHOOKSTRUCT& event, LPARAM raw) {
  const auto pass = [&]() -> LRESULT {
    const HHOOK hook = gHook.load();
    return hook ? CallNextHookEx(hook, code, message, raw) : 1;
  };
  constexpr LRESULT kSwallow = 1;
  // Every event tells the watchdog that the hook is still called.
  _hookWatchdog.Cancel();
  _hookWatchdog.Start();
  PhoneInfo* phone = _phoneInfo.load();
  if (_isPaused || code < 0 || !phone) return pass();
  IInputObserver* observer = _observer.load();
  IKmsInputLink* link = _link.load();
  const int x = event.pt.x, y = event.pt.y;

  if (!phone->IsActived()) {
    if (ExistMonitorsNearBy(x, y)) {
      _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__, L"[Shortcut KMS]Phone Inactivated, Cursor in Phone");
      if (_isKmsEnabled == 1) {
        if (_isMouseDownInPc && observer) observer->OnMouseDownInPc(true);
        _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__, L"[MorvaneKelda KMS] changeWorkingDevice(true) start %d, %d", x,
             y);
        const int result = link->changeWorkingDevice(true);
        if (result == 0) {
          SetActive(event);
          _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__, L"[MorvaneKelda KMS] Phone is Actived");
          return kSwallow;
        }
        if (observer) {
          _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__, L"[MorvaneKelda KMS] changeWorkingDevice failed.");
          observer->OnError(result);
        }
      }
    } else {
      _lastPcPoint = event.pt;
    }
  } else {
    _lastPcPoint = event.pt;
  }

  if (!phone->IsActived()) {
    _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__, L"[Change Side] PC Activated");
    if (_isDragReady == 1) {
      _isDragReady = 0;
      Post(kDragDropStartMessage);
    }
    switch (message) {
      case WM_LBUTTONDOWN:
        _isMouseDownInPc = true;
        break;
      case WM_LBUTTONUP:
        if (_isMouseDownInPc)
          _isMouseDownInPc = false;
        else if (observer)
          observer->OnMouseDownInPc(false);
        _isLastClickInPhone = false;
        _isMouseDownInPhone = false;
        break;
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        _isLastClickInPhone = false;
        _isMouseDownInPhone = false;
        break;
      default:
        break;
    }
    return pass();
  }

  _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__, L"[Change Side] Phone Activated");
  SHotKeyManager* hotKeys = _hotKeyManager.load();
  switch (message) {
    case WM_LBUTTONDOWN:
      _isMouseDownInPhone = true;
      break;
    case WM_LBUTTONUP:
      _isMouseDownInPhone = false;
      _isLastClickInPhone = true;
      break;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const auto action = message == WM_RBUTTONDOWN ? SHotKeyManager::RIGHT_CLICK : SHotKeyManager::MIDDLE_CLICK;
      if (hotKeys && hotKeys->GetScanCode(action) > 0) return kSwallow;
      break;
    }
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      _isLastClickInPhone = true;
      const bool right = message == WM_RBUTTONUP;
      int key = right ? kRightClickKey : kMiddleClickKey;
      if (hotKeys) {
        key = hotKeys->GetScanCode(right ? SHotKeyManager::RIGHT_CLICK : SHotKeyManager::MIDDLE_CLICK);
        if (key == 0) return kSwallow;
      } else {
        _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__, L"[MorvaneKelda KMS] hotKeyManager is NULL");
      }
      if (key > 0) {
        SendClickKey(key);
        return kSwallow;
      }
      break;
    }
    default:
      break;
  }

  if (SendPhoneEvent(message, event))
    return (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) ? pass() : kSwallow;
  if (_isMouseDownInPhone) DragPullTrigger();
  SetInactive();
  return kSwallow;
}

void MouseHandler::SendClickKey(int key) {
  PhoneInfo* phone = _phoneInfo.load();
  IKmsInputLink* link = _link.load();
  unsigned char code[4] = {BYTE(key & 0xFF), BYTE((key >> 8) & 0xFF), BYTE((key >> 16) & 0xFF), BYTE((key >> 24) & 0xFF)};
  link->sendKeyboardEvent(phone->_linkId, 0, 0, reinterpret_cast<char*>(code));
  const int result = link->sendKeyboardEvent(phone->_linkId, 1, 0, reinterpret_cast<char*>(code));
  _Log(0, L"MouseHandler::LowLevelMouseProc", __LINE__,
       L"[MorvaneKelda Connection] sendKeyboardEvent, ScanCode = %ld(%02X,%02X,%02X,%02X), Result = %d", long(key), code[0],
       code[1], code[2], code[3], result);
  if (result != 0)
    if (IInputObserver* observer = _observer.load()) observer->OnError(result);
}

void MouseHandler::DragPullTrigger() {
  if (SObserverPool* pool = SObserverPool::GetInstance())
    if (SKmsEventObserver* kms = pool->GetKmsEventObserver()) kms->OnKmsDragStartEvent();
  _Log(0, L"MouseHandler::DragPullTrigger", __LINE__, L"MouseHandler::DragPullTrigger");
  if (IInputObserver* observer = _observer.load()) observer->OnDragToPc();
}

bool MouseHandler::ExistMonitorsNearBy(int x, int y) {
  PhoneInfo* phone = _phoneInfo.load();
  Monitor* monitors = Monitor::GetInstance();
  const POINT last = _lastPcPoint.load();
  const RECT p = monitors->GetMonitor(last.x, last.y);
  const std::vector<RECT> rects = monitors->GetRects();
  for (const RECT& r : rects) {
    if (Contains(r, x, y)) {
      _currentMonitorRect = r;
      return false;
    }
  }
  const RECT g = _currentMonitorRect.load();
  const int m = phone->_margin;
  enum { kNone, kLeft, kRight, kDown } direction = kNone;
  if (x < g.left && Between(y, g.top + m, g.bottom - m))
    direction = kLeft;
  else if (x >= g.right && Between(y, g.top + m, g.bottom - m))
    direction = kRight;
  else if (y >= g.bottom && Between(x, g.left + m, g.right - m))
    direction = kDown;
  // No edge that another monitor touches leads to the phone.
  for (const RECT& r : rects) {
    if (direction == kNone) {
      _Log(0, L"MouseHandler::ExistMonitorsNearBy", __LINE__, L"[MorvaneKelda KMS] There is a Top or Error (%d)", int(direction));
      return false;
    }
    if ((direction == kLeft && r.right == g.left) || (direction == kRight && r.left == g.right) ||
        (direction == kDown && r.top == g.bottom))
      return false;
  }
  int side = 0;
  if (x < p.left && Between(y, p.top + m, p.bottom - m))
    side = 1;
  else if (x >= p.right && Between(y, p.top + m, p.bottom - m))
    side = 3;
  else
    return false;
  if (IKMSCallbackInterface* callback = _callback.load()) callback->ChangeSwitchSideType(side);
  phone->_pcRect = p;
  if (_observer.load()) {
    CString line;
    line.Format(L"MouseInPhone, RECT(%d,%d,%d,%d), PC Point(%d,%d)", p.left, p.top, p.right, p.bottom, last.x, last.y);
    Tell(line);
  }
  return true;
}

void MouseHandler::SetActive(const MSLLHOOKSTRUCT& event) {
  PhoneInfo* phone = _phoneInfo.load();
  phone->_cursor = phone->GetPhonePoint(event.pt.x, event.pt.y);
  phone->_isActived = true;
  _Log(0, L"MouseHandler::SetActive", __LINE__, _isMouseDownInPc ? L"[MorvaneKelda KMS] _isMouseDownInPc is True"
                                                                  : L"[MorvaneKelda KMS] _isMouseDownInPc is False");
  _isPhoneActivated = true;
  if (IInputObserver* observer = _observer.load()) {
    observer->OnActivePhone();
    CString line;
    line.Format(L"Phone Actived - changeWorkingDevice(true) = %d, PtX=%d, PtY=%d", 0, int(event.pt.x), int(event.pt.y));
    observer->OnMessage(line);
  }
}

void MouseHandler::SetInactive() {
  _Log(0, L"MouseHandler::SetInactive", __LINE__, L"[MorvaneKelda KMS] changeWorkingDevice(false)");
  const int result = _link.load()->changeWorkingDevice(false);
  _isMoveEventPending = false;
  PhoneInfo* phone = _phoneInfo.load();
  POINT pc{};
  if (phone) {
    phone->_isActived = false;
    if (phone->_hasReturnPoint.exchange(false))
      pc = phone->_returnPoint;
    else
      pc = phone->GetPCPoint();
  }
  _isPhoneActivated = false;
  if (IInputObserver* observer = _observer.load()) {
    CString line;
    line.Format(L"Phone Inactive - changeWorkingDevice(false) = %d PtX=%d, PtY=%d", result, int(pc.x), int(pc.y));
    observer->OnMessage(line);
    if (result != 0) observer->OnError(result);
    observer->OnActivePC();
  }
}

POINT MouseHandler::PcCursor() {
  POINT at{};
  for (int i = 0; i < kCursorReadTries; ++i)
    if (GetCursorPos(&at)) return at;
  return _lastPcPoint.load();
}

bool MouseHandler::SendPhoneEvent(WPARAM message, const MSLLHOOKSTRUCT& event) {
  const MouseEventType type = EventTypeFor(message, event.mouseData);
  _Log(0, L"MouseHandler::SendPhoneEvent", __LINE__, L"[%s] evtType = 0x%08X", L"MouseHandler::SendPhoneEvent",
       unsigned(type));
  PhoneInfo* phone = _phoneInfo.load();
  const POINT c = PcCursor();
  const double speed = _mouseSpeed;
  POINT p = phone->_cursor.load();
  p.x += LONG(std::trunc((event.pt.x - c.x) * speed));
  p.y += LONG(std::trunc((event.pt.y - c.y) * speed));
  const RECT r = phone->_phoneRect.load();
  const int side = int(phone->_side.load());
  const bool heldWithoutDrag = _isMouseDownInPhone && _isDragReady == 0;
  switch (side) {
    case 1:
    case 3:
      p.y = std::clamp<LONG>(p.y, r.top, r.bottom - 1);
      if (side == 1) p.x = std::max<LONG>(p.x, r.left);
      if (side == 3) p.x = std::min<LONG>(p.x, r.right - 1);
      break;
    case 2:
    case 4:
      p.x = std::clamp<LONG>(p.x, r.left, r.right - 1);
      if (side == 2 || heldWithoutDrag) p.y = std::max<LONG>(p.y, r.top);
      if (side == 4 || heldWithoutDrag) p.y = std::min<LONG>(p.y, r.bottom - 1);
      break;
    default:
      break;
  }
  phone->_cursor = p;
  if (!Contains(r, p.x, p.y)) {
    _Log(0, L"MouseHandler::SendPhoneEvent", __LINE__,
         L"[%s]PtInRect is FALSE (Rect : %d(top), %d(left), %d(bottom), %d(right)   point : %d, %d)",
         L"MouseHandler::SendPhoneEvent", r.top, r.left, r.bottom, r.right, p.x, p.y);
    return false;
  }
  const POINT relative{p.x - r.left, p.y - r.top};
  if (type != kMove) {
    const int result = _link.load()->sendMouseEvent(phone->_linkId, type, relative.x, relative.y);
    if (result != 0)
      if (IInputObserver* observer = _observer.load()) observer->OnError(result);
    return true;
  }
  _pendingLinkId = phone->_linkId;
  _pendingMove = relative;
  _isMoveEventPending = true;
  std::lock_guard<std::mutex> hold(_moveLock);
  if (!_moveRunning) {
    _Log(0, L"MouseHandler::SendPhoneEvent", __LINE__, L"[%s] Try to start AfxBeginThread -> SendMouseMoveProc",
         L"MouseHandler::SendPhoneEvent");
    StartMoveThreadLocked();
  }
  return true;
}

void MouseHandler::StartMoveThreadLocked() {
  // A thread that ended on a failed send is gone already; its object is joined here.
  if (_moveThread.joinable()) _moveThread.join();
  _stopMoveThread = false;
  _isMoveEventPending = false;
  _pendingMove = POINT{};
  _lastMoveResult = 0;
  _moveRunning = true;
  _moveThread = std::thread([this] { SendMouseMoveProc(); });
}

void MouseHandler::StartMouseMoveThread() {
  std::lock_guard<std::mutex> hold(_moveLock);
  if (!_moveRunning) StartMoveThreadLocked();
}

void MouseHandler::StopMouseMoveThread() {
  std::lock_guard<std::mutex> hold(_moveLock);
  if (!_moveThread.joinable()) return;
  _pendingMove = POINT{};
  _isMoveEventPending = false;
  _lastMoveResult = 0;
  _stopMoveThread = true;
  _moveWake.notify_all();
  // The thread only waits on the link's send, which has its own deadline.
  _moveThread.join();
}

void MouseHandler::SendMouseMoveProc() {
  _Log(0, L"MouseHandler::SendMouseMoveProc", __LINE__, L"[%s] Started = SendMouseMoveProc", L"MouseHandler::SendMouseMoveProc");
  _lastMoveResult = 0;
  std::mutex sleepLock;
  // Why the last turn sent nothing: a turn comes every few milliseconds, so a reason is
  // logged when it changes, not on every turn.
  const wchar_t* idle = nullptr;
  const auto logIdle = [&idle](const wchar_t* reason) {
    if (reason != idle)
      _Log(0, L"MouseHandler::SendMouseMoveProc", __LINE__, reason, L"MouseHandler::SendMouseMoveProc");
    idle = reason;
  };
  while (!_stopMoveThread && _lastMoveResult == 0) {
    PhoneInfo* phone = _phoneInfo.load();
    if (!phone) {
      logIdle(L"[%s] Error = _phoneInfo is NULL");
    } else if (_isPaused) {
      logIdle(L"[%s] IsPaused");
    } else if (!phone->IsActived()) {
      logIdle(L"[%s] Is Not Actived Phone");
    } else if (!_isMoveEventPending) {
      logIdle(L"[%s] MoveEvent is FALSE");
    } else {
      idle = nullptr;
      const POINT move = _pendingMove.load();
      const POINT sent = _lastSentMove.load();
      if (move.x != sent.x || move.y != sent.y) {
        _lastSentMove = move;
        const int result = _link.load()->sendMouseEvent(_pendingLinkId, kMove, move.x, move.y);
        _lastMoveResult = result;
        if (IInputObserver* observer = _observer.load()) {
          CString line;
          line.Format(L"SendMouse Move Event(%d,%d) on Thread, Result = %d", int(move.x), int(move.y), result);
          observer->OnMessage(line);
          if (result != 0) observer->OnError(result);
        }
      }
    }
    std::unique_lock<std::mutex> sleep(sleepLock);
    _moveWake.wait_for(sleep, std::chrono::milliseconds(std::max(0, _moveInterval.load())),
                       [this] { return _stopMoveThread.load(); });
  }
  _moveRunning = false;
  _Log(0, L"MouseHandler::SendMouseMoveProc", __LINE__, L"[%s] Finished = SendMouseMoveProc", L"MouseHandler::SendMouseMoveProc");
}

void MouseHandler::SetCenterMouse() {
  PhoneInfo* phone = _phoneInfo.load();
  const bool active = phone && phone->IsActived();
  CString line;
  line.Format(L"SetCenterMouse] PhoneInfo.IsActived() : %s", active ? kTrue : kFalse);
  Tell(line);
  if (!active) {
    Tell(L"SetCenterMouse : NotActived ");
    return;
  }
  const RECT r = phone->_phoneRect.load();
  const POINT center{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
  phone->_cursor = center;
  _pendingLinkId = phone->_linkId;
  _pendingMove = POINT{center.x - r.left, center.y - r.top};
  line.Format(L"SetCenterMouse] Mouse position : %d,%d", int(center.x), int(center.y));
  Tell(line);
}

void MouseHandler::SetCursorToPc() {
  _isMoveEventPending = false;
  PhoneInfo* phone = _phoneInfo.load();
  if (!phone) return;
  phone->_isActived = false;
  const POINT pc = phone->GetPCPoint();
  const BOOL moved = SetCursorPos(pc.x, pc.y);
  _Log(0, L"MouseHandler::SetCursorToPc", __LINE__, L"[%s] SetCursorPos(%d,%d) returns %s", L"MouseHandler::SetCursorToPc",
       int(pc.x), int(pc.y), moved ? kTrue : kFalse);
}

void MouseHandler::Release() {
  PhoneInfo* phone = _phoneInfo.load();
  if (phone && phone->IsActived()) {
    const POINT pc = phone->GetPCPoint();
    const BOOL moved = SetCursorPos(pc.x, pc.y);
    _Log(0, L"MouseHandler::Release", __LINE__, L"[%s] SetCursorPos(%d,%d) returns %s", L"MouseHandler::Release", int(pc.x),
         int(pc.y), moved ? kTrue : kFalse);
  }
  MouseHandler* expected = this;
  gInstance.compare_exchange_strong(expected, nullptr);
  _hookWatchdog.SetDelegate(nullptr);
  _hookWatchdog.Cancel();
  StopMouseMoveThread();
  // The hook goes on its own thread as the loop ends, so no event is in the procedure while
  // the handler is destroyed.
  MouseHookThread* thread = _hookThread.exchange(nullptr);
  if (thread) {
    thread->PostThreadMessage(WM_QUIT, 0, 0);
    if (WaitForSingleObject(thread->m_hThread, kThreadWaitMs) != WAIT_OBJECT_0) {
      // A thread stuck in a send still uses the handler: better kept than freed under it.
      _Log(0, L"MouseHandler::Release", __LINE__, L"the hook thread did not end in %u ms", unsigned(kThreadWaitMs));
      return;
    }
    delete thread;
  }
  RemoveHook();
  Monitor::GetInstance()->Clear();
  delete this;
}
