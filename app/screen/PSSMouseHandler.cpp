#include "app/screen/PSSMouseHandler.h"

#include <cstdlib>

#include "app/screen/PSSHookThread.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/input/Hooks.h"
#include "platform/sync/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Version.h"
#include "platform/win/Window.h"

namespace {

std::atomic<PSSMouseHandler*> gInstance{nullptr};
std::atomic<HWND> gTargetWindow{nullptr};

// The hook thread's own.
int gVerticalWheelSum = 0;
int gHorizontalWheelSum = 0;
uint64_t gLastWheelTime = win::GetTickCount64();

bool SetsTarget(WPARAM message) {
  switch (message) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONUP:
    case win::WM_XBUTTONDOWN:
    case win::WM_XBUTTONUP:
    case win::WM_MOUSEWHEEL:
      return true;
    default:
      return false;
  }
}

// Windows drops a low-level hook that overruns its time limit from Windows 7 on; there the hook
// is installed afresh before the limit.
bool HooksTimeOut() {
  win::OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!win::GetVersionExW(&version)) return false;
  return version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion > 0);
}

void SendMouse(int action, POINT at) { GetPSSInputLink().sendMouseEvent(0, action, at.x, at.y); }

// One wheel turn: the turns of one quick series add up, and each whole notch of the sum is a
// wheel action (with Ctrl held every notch, else one for the series so far).
void Wheel(int& sum, int delta, int positiveAction, int otherAction, POINT at) {
  const uint64_t now = win::GetTickCount64();
  if (now - gLastWheelTime > PSSMouseHandler::kWheelGapMs) sum = 0;
  gLastWheelTime = now;
  sum += std::abs(delta);
  const int action = delta > 0 ? positiveAction : otherAction;
  if (win::GetAsyncKeyState(win::VK_CONTROL) & 0x8000) {
    while (sum >= PSSMouseHandler::kWheelNotch) {
      sum -= PSSMouseHandler::kWheelNotch;
      SendMouse(action, at);
    }
  } else if (sum >= PSSMouseHandler::kWheelNotch) {
    sum %= PSSMouseHandler::kWheelNotch;
    SendMouse(action, at);
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(PSSMouseHandler, win::CWinThread)
ON_THREAD_MESSAGE(PSSMouseHandler::kRunHookMessage, &PSSMouseHandler::RunHookProc)
ON_THREAD_MESSAGE(PSSMouseHandler::kUnHookMessage, &PSSMouseHandler::UnHookProc)
END_MESSAGE_MAP()

PSSMouseHandler* PSSMouseHandler::GetInstance() {
  _Log(1, L"PSSMouseHandler::GetInstance", __LINE__, L"[%s]", L"PSSMouseHandler::GetInstance");
  return pss_hook::GetOrStart<PSSMouseHandler>(L"PSSMouseHandler", gInstance);
}

void PSSMouseHandler::DestroyInstance() {
  if (PSSMouseHandler* handler = gInstance.exchange(nullptr)) pss_hook::Stop(handler);
}

HWND PSSMouseHandler::GetTargetWindow() { return gTargetWindow; }

PSSMouseHandler::PSSMouseHandler()
    : _rehookTimer(this, EnvironVar::GetLowLevelHooksTimeout()) {
  m_bAutoDelete = FALSE;
}

PSSMouseHandler::~PSSMouseHandler() { _rehookTimer.SetDelegate(nullptr); }

BOOL PSSMouseHandler::InitInstance() {
  _Log(1, L"PSSMouseHandler::InitInstance", __LINE__, L"[%s]", L"PSSMouseHandler::InitInstance");
  return TRUE;
}

int PSSMouseHandler::ExitInstance() {
  _Log(1, L"PSSMouseHandler::ExitInstance", __LINE__, L"[%s]", L"PSSMouseHandler::ExitInstance");
  gTargetWindow = nullptr;
  // The loop has ended, so a posted 1535 would never be read: the hook goes here, on the
  // thread that installed it.
  _Log(1, L"PSSMouseHandler::PSSUnHook", __LINE__, L"[%s]", L"PSSMouseHandler::PSSUnHook");
  UnHookProc(0, 0);
  return CWinThread::ExitInstance();
}

void PSSMouseHandler::PSSRunHook() { PostThreadMessage(kRunHookMessage, 0, 0); }
void PSSMouseHandler::PSSUnHook() { PostThreadMessage(kUnHookMessage, 0, 0); }

bool PSSMouseHandler::IsHooked() {
  std::lock_guard<std::mutex> lock(_hookLock);
  return _hookMouse != nullptr;
}

void PSSMouseHandler::WaitableTimer_OnTimer(SWaitableTimer* timer) {
  timer->Cancel();
  if (!HooksTimeOut()) return;
  constexpr const wchar_t* kFn = L"PSSMouseHandler::PSSRunHook";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  PSSRunHook();
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void PSSMouseHandler::RunHookProc(WPARAM, LPARAM) {
  constexpr const wchar_t* kFn = L"PSSMouseHandler::RunHookProc";
  _Log(1, kFn, __LINE__, L"========== PSS Mouse RunHook Process (+) ==========");
  _rehookTimer.Cancel();
  {
    std::lock_guard<std::mutex> lock(_hookLock);
    if (_hookMouse) {
      if (!win::UnhookWindowsHookEx(_hookMouse))
        _Log(1, kFn, __LINE__, L"GetLastError() returns 0x%08X", unsigned(win::GetLastError()));
      _hookMouse = nullptr;
    }
    _rehookTimer.Start();
    _hookMouse = win::SetWindowsHookExW(win::WH_MOUSE_LL, &PSSMouseHandler::LowLevelMouseProc, nullptr, 0);
    if (_hookMouse)
      ++_hookCount;
    else
      _Log(1, kFn, __LINE__, L"[%s] SetWindowsHookEx() returns NULL. (GetLastError() returns 0x%08X.", kFn,
           unsigned(win::GetLastError()));
  }
  _Log(1, kFn, __LINE__, L"========== PSS Mouse RunHook Process (-) ==========");
}

void PSSMouseHandler::UnHookProc(WPARAM, LPARAM) {
  constexpr const wchar_t* kFn = L"PSSMouseHandler::UnHookProc";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  {
    std::lock_guard<std::mutex> lock(_hookLock);
    if (_hookMouse) {
      _rehookTimer.Cancel();
      if (!win::UnhookWindowsHookEx(_hookMouse))
        _Log(1, kFn, __LINE__, L"GetLastError() returns 0x%08X", unsigned(win::GetLastError()));
      _hookMouse = nullptr;
    } else {
      _Log(1, kFn, __LINE__, L"_hookMouse is NULL.");
    }
  }
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

LRESULT PSSMouseHandler::LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam) {
  // Windows gets every event: each path ends here.
  const auto pass = [&] { return win::CallNextHookEx(nullptr, code, wParam, lParam); };
  IPSSHookHost* host = GetPSSHookHost();
  // A negative code carries no mouse record.
  if (code < 0 || !host || !lParam) return pass();
  const auto& mouse = *reinterpret_cast<const win::MSLLHOOKSTRUCT*>(lParam);

  POINT cursor{};
  win::GetCursorPos(&cursor);
  if (host->IsSettingsPageVisible()) return pass();

  HWND under = win::WindowFromPoint(cursor);
  if (SetsTarget(wParam)) gTargetWindow = under;
  if (wParam != win::WM_MOUSEWHEEL) gVerticalWheelSum = 0;
  if (wParam != win::WM_MOUSEHWHEEL) gHorizontalWheelSum = 0;

  if (!FindPSSFrameOf(*host, under)) {
    if (auto first = host->FirstFrame()) first->SetCursorRefreshPending();
  }

  HWND target = gTargetWindow;
  std::shared_ptr<IPSSHookFrame> frame = FindPSSFrameOf(*host, target);
  HWND dummyTitleBar = host->GetDummyTitleBarWindow();
  if (!frame || (dummyTitleBar && target == dummyTitleBar)) return pass();
  if (!frame->HasPSSInterface()) return pass();

  const POINT device = frame->ConvertToDevicePoint(mouse.pt);
  if (device.x >= kOutsidePicture || device.y >= kOutsidePicture) return pass();
  if (wParam < win::WM_RBUTTONDOWN || wParam > win::WM_MOUSEHWHEEL) return pass();

  const bool kmsMouse = frame->IsKMSMouseSupported();
  const int sideButton = win::HIWORD(mouse.mouseData);
  switch (wParam) {
    case win::WM_RBUTTONDOWN:
      frame->SetRightButtonDown(true);
      if (kmsMouse)
        SendMouse(MOUSE_RIGHT_DOWN, device);
      else
        frame->UibcControl_RaisedRightMouseDown(device.x, device.y);
      break;
    case win::WM_RBUTTONUP:
      if (kmsMouse)
        SendMouse(MOUSE_RIGHT_UP, device);
      else
        frame->UibcControl_RaisedRightMouseUp(device.x, device.y);
      frame->SetRightButtonDown(false);
      break;
    case win::WM_MBUTTONDOWN:
      if (kmsMouse) SendMouse(MOUSE_MIDDLE_DOWN, device);
      break;
    case win::WM_MBUTTONUP:
      if (kmsMouse) SendMouse(MOUSE_MIDDLE_UP, device);
      break;
    case win::WM_XBUTTONDOWN:
    case win::WM_XBUTTONUP: {
      if (!kmsMouse) break;
      const bool down = wParam == win::WM_XBUTTONDOWN;
      if (sideButton == win::XBUTTON1)
        SendMouse(down ? MOUSE_X1_DOWN : MOUSE_X1_UP, device);
      else if (sideButton == win::XBUTTON2)
        SendMouse(down ? MOUSE_X2_DOWN : MOUSE_X2_UP, device);
      break;
    }
    case win::WM_MOUSEWHEEL:
      Wheel(gVerticalWheelSum, short(win::HIWORD(mouse.mouseData)), MOUSE_WHEEL_UP, MOUSE_WHEEL_DOWN, device);
      break;
    case win::WM_MOUSEHWHEEL:
      Wheel(gHorizontalWheelSum, short(win::HIWORD(mouse.mouseData)), MOUSE_HWHEEL_RIGHT, MOUSE_HWHEEL_LEFT, device);
      break;
    default:  // the double clicks
      break;
  }
  return pass();
}
