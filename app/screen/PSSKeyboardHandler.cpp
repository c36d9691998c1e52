#include "app/screen/PSSKeyboardHandler.h"

#include <cwchar>

#include "app/screen/PSSHookThread.h"
#include "app/screen/PSSMouseHandler.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SHotKeyManager.h"
#include "lindra/Lindra.h"
#include "platform/input/Hooks.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Window.h"

namespace {

std::atomic<PSSKeyboardHandler*> gInstance{nullptr};

// The process-wide state of the hook: written by the hook thread (the app-activated flag by the
// main window too, through its host).
std::atomic<bool> gAltHeld{false};
std::atomic<bool> gWinHeld{false};
std::atomic<bool> gWinReleased{false};
std::atomic<bool> gWinLSeen{false};
std::atomic<int> gLastKeyDown{-1};
std::atomic<bool> gEscapeDuringDrag{false};

constexpr int kTitleLength = 260;

bool Held(int vk) { return win::GetAsyncKeyState(vk) & 0x8000; }

std::wstring WindowTitle(HWND hwnd) {
  wchar_t title[kTitleLength + 1] = {};
  if (hwnd) win::GetWindowTextW(hwnd, title, kTitleLength);
  return title;
}

bool IsSinkActive(int state) { return state == 3 || state == 9; }

// The extended keys that reach the phone; every other extended key goes to Windows alone.
bool IsSentExtendedKey(DWORD vk) {
  switch (vk) {
    case win::VK_ESCAPE:
    case win::VK_MENU:
    case win::VK_LMENU:
    case win::VK_RMENU:
    case win::VK_LWIN:
    case win::VK_RWIN:
    case win::VK_CONTROL:
    case win::VK_LCONTROL:
    case win::VK_RCONTROL:
    case win::VK_LEFT:
    case win::VK_UP:
    case win::VK_RIGHT:
    case win::VK_DOWN:
    case win::VK_INSERT:
    case win::VK_DELETE:
    case win::VK_HOME:
    case win::VK_END:
    case win::VK_PRIOR:
    case win::VK_NEXT:
    case win::VK_PROCESSKEY:
    case win::VK_HANGUL:
    case win::VK_RSHIFT:
    case win::VK_HANJA:
    case win::VK_JUNJA:
    case win::VK_SNAPSHOT:
      return true;
    default:
      return false;
  }
}

bool IsLockKey(DWORD vk) { return vk == win::VK_CAPITAL || vk == win::VK_NUMLOCK || vk == win::VK_SCROLL; }

// A Windows key may pass to Windows once Win+L was typed (so that Windows locks) or once the
// application became active with the Windows key let go; the marks are then spent.
bool TakeWindowsKeyPass(IPSSHookHost& host) {
  if (!gWinLSeen && !(host.IsAppActivated() && gWinReleased)) return false;
  gWinLSeen = false;
  host.ClearAppActivated();
  gWinReleased = false;
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(PSSKeyboardHandler, win::CWinThread)
ON_THREAD_MESSAGE(PSSKeyboardHandler::kRunHookMessage, &PSSKeyboardHandler::PSS_RunHookProc)
ON_THREAD_MESSAGE(PSSKeyboardHandler::kUnHookMessage, &PSSKeyboardHandler::PSS_UnHookProc)
END_MESSAGE_MAP()

PSSKeyboardHandler* PSSKeyboardHandler::GetInstance() {
  _Log(1, L"PSSKeyboardHandler::GetInstance", __LINE__, L"[%s]", L"PSSKeyboardHandler::GetInstance");
  return pss_hook::GetOrStart<PSSKeyboardHandler>(L"PSSKeyboardHandler", gInstance);
}

void PSSKeyboardHandler::DestroyInstance() {
  if (PSSKeyboardHandler* handler = gInstance.exchange(nullptr)) pss_hook::Stop(handler);
}

PSSKeyboardHandler::PSSKeyboardHandler() {
  _Log(1, L"PSSKeyboardHandler::PSSKeyboardHandler", __LINE__, L"[%s]", L"PSSKeyboardHandler::PSSKeyboardHandler");
  // The process keeps its handler; DestroyInstance frees it after its thread has ended.
  m_bAutoDelete = FALSE;
}

PSSKeyboardHandler::~PSSKeyboardHandler() = default;

BOOL PSSKeyboardHandler::InitInstance() {
  _Log(1, L"PSSKeyboardHandler::InitInstance", __LINE__, L"[%s]", L"PSSKeyboardHandler::InitInstance");
  return TRUE;
}

int PSSKeyboardHandler::ExitInstance() {
  constexpr const wchar_t* kFn = L"PSSKeyboardHandler::ExitInstance";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  // The loop has ended, so a posted 1735 would never be read: the hook goes here, on the
  // thread that installed it.
  _Log(1, L"PSSKeyboardHandler::PSSUnHook", __LINE__, L"[%s]", L"PSSKeyboardHandler::PSSUnHook");
  PSS_UnHookProc(0, 0);
  return CWinThread::ExitInstance();
}

void PSSKeyboardHandler::PSSRunHook() { PostThreadMessage(kRunHookMessage, 0, 0); }
void PSSKeyboardHandler::PSSUnHook() { PostThreadMessage(kUnHookMessage, 0, 0); }

bool PSSKeyboardHandler::IsHooked() {
  std::lock_guard<std::mutex> lock(_hookLock);
  return _hookKeyboard != nullptr;
}

void PSSKeyboardHandler::PSS_RunHookProc(WPARAM, LPARAM) {
  constexpr const wchar_t* kFn = L"PSSKeyboardHandler::PSS_RunHookProc";
  _Log(1, kFn, __LINE__, L"========== PSS Keyboard RunHook Process (+) ==========");
  {
    std::lock_guard<std::mutex> lock(_hookLock);
    if (_hookKeyboard) {
      _Log(1, kFn, __LINE__, L"Already Hooked.");
    } else {
      _hookKeyboard = win::SetWindowsHookExW(win::WH_KEYBOARD_LL, &PSSKeyboardHandler::LowLevelKeyboardProc,
                                             nullptr, 0);
      if (!_hookKeyboard) _Log(1, kFn, __LINE__, L"SetWindowsHookEx Error : %d", int(win::GetLastError()));
    }
  }
  _Log(1, kFn, __LINE__, L"========== PSS Keyboard RunHook Process (-) ==========");
}

void PSSKeyboardHandler::PSS_UnHookProc(WPARAM, LPARAM) {
  constexpr const wchar_t* kFn = L"PSSKeyboardHandler::PSS_UnHookProc";
  std::lock_guard<std::mutex> lock(_hookLock);
  if (!_hookKeyboard) {
    _Log(1, kFn, __LINE__, L"_hookKeyboard is NULL.");
    return;
  }
  if (!win::UnhookWindowsHookEx(_hookKeyboard))
    _Log(1, kFn, __LINE__, L"UnhookWindowsHookEx error. %d", int(win::GetLastError()));
  _hookKeyboard = nullptr;
}

void PSSKeyboardHandler::Send(int unused, int action, int code) {
  char keys[4] = {char(code & 0xFF), 0, 0, 0};
  GetPSSInputLink().sendKeyboardEvent(unused, action, 0, keys);
}

void PSSKeyboardHandler::PressCtrl() {
  Send(0, KEY_PRESSED, PHONE_KEY_CTRL);
  Send(0, KEY_RELEASED, PHONE_KEY_CTRL);
}

void PSSKeyboardHandler::PressAltPlusF4() {
  Send(0, KEY_PRESSED, PHONE_KEY_ALT);
  Send(0, KEY_PRESSED, PHONE_KEY_F4);
  Send(0, KEY_RELEASED, PHONE_KEY_F4);
  Send(0, KEY_RELEASED, PHONE_KEY_ALT);
}

void PSSKeyboardHandler::PressWinPlusL() {
  _Log(1, L"PSSKeyboardHandler::PressWinPlusL", __LINE__, L"[%s] ---> PressWinPlusL",
       L"PSSKeyboardHandler::PressWinPlusL");
  Send(0, KEY_PRESSED, PHONE_KEY_WIN);
  Send(0, KEY_PRESSED, PHONE_KEY_L);
  Send(0, KEY_RELEASED, PHONE_KEY_L);
  Send(0, KEY_RELEASED, PHONE_KEY_WIN);
}

void PSSKeyboardHandler::StoreWindowsModifierKeysState() {
  constexpr const wchar_t* kFn = L"PSSKeyboardHandler::StoreWindowsModifierKeysState";
  _Log(1, kFn, __LINE__, L"[%s(+)] Get Modifier Keys state on application's OnSetFocus", kFn);
  const bool lAlt = Held(win::VK_LMENU), rAlt = Held(win::VK_RMENU);
  const bool lShift = Held(win::VK_LSHIFT), rShift = Held(win::VK_RSHIFT);
  _isLAltLShiftDown = lAlt && lShift;
  _isLAltRShiftDown = lAlt && rShift;
  _isRAltLShiftDown = rAlt && lShift;
  _isRAltRShiftDown = rAlt && rShift;
  if (_isLAltLShiftDown) _Log(1, kFn, __LINE__, L"Left ALT + Left SHIFT on-focus state: DOWN ");
  if (_isLAltRShiftDown) _Log(1, kFn, __LINE__, L"Left ALT + Right SHIFT on-focus state: DOWN ");
  if (_isRAltLShiftDown) _Log(1, kFn, __LINE__, L"Right ALT + Left SHIFT on-focus state: DOWN ");
  if (_isRAltRShiftDown) _Log(1, kFn, __LINE__, L"Right ALT + Right SHIFT on-focus state: DOWN ");
}

void PSSKeyboardHandler::ResetModifierKey() {
  constexpr const wchar_t* kFn = L"PSSKeyboardHandler::ResetModifierKey";
  _Log(1, kFn, __LINE__, L"[%s(+)] Reset ALT, WIN(META), CTRL and SHIFT modifier keys for both device and windows",
       kFn);
  struct Key {
    int vk;
    WORD scan;
  };
  constexpr Key kLAlt{win::VK_LMENU, 56}, kRAlt{win::VK_RMENU, 100}, kLShift{win::VK_LSHIFT, 42},
      kRShift{win::VK_RSHIFT, 54};
  const struct Pair {
    int* flag;
    Key alt;
    Key shift;
    const wchar_t* line;
  } pairs[] = {
      {&_isLAltLShiftDown, kLAlt, kLShift, L"Reseted Windows left alt + left shift"},
      {&_isLAltRShiftDown, kLAlt, kRShift, L"Reseted Windows left alt + right shift"},
      {&_isRAltLShiftDown, kRAlt, kLShift, L"Reseted Windows right alt + left shift"},
      {&_isRAltRShiftDown, kRAlt, kRShift, L"Reseted Windows right alt + right shift"},
  };
  for (const Pair& p : pairs) {
    if (!*p.flag || (Held(p.alt.vk) && Held(p.shift.vk))) continue;
    win::INPUT up[2] = {};
    const Key keys[2] = {p.alt, p.shift};
    for (int i = 0; i < 2; ++i) {
      up[i].type = win::INPUT_KEYBOARD;
      up[i].ki.wVk = WORD(keys[i].vk);
      up[i].ki.wScan = keys[i].scan;
      up[i].ki.dwFlags = win::KEYEVENTF_EXTENDEDKEY | win::KEYEVENTF_KEYUP;
    }
    win::SendInput(2, up, sizeof(win::INPUT));
    _Log(1, kFn, __LINE__, p.line);
  }
  IPSSHookHost* host = GetPSSHookHost();
  if (!host || host->GetKmsStateType() != 2) {
    _Log(1, kFn, __LINE__, L"KMS Manager is not connected, ignoring Key sending");
    return;
  }
  _Log(1, kFn, __LINE__, L"KMS Manager is connected, ok to send key events to Android");
  for (int code : {PHONE_KEY_ALT, PHONE_KEY_RALT, PHONE_KEY_LSHIFT, PHONE_KEY_RSHIFT, PHONE_KEY_WIN, PHONE_KEY_CTRL})
    Send(0, KEY_RELEASED, code);
}

void PSSKeyboardHandler::UpdateAndroidModifierKeysDownState() {
  constexpr const wchar_t* kFn = L"PSSKeyboardHandler::UpdateAndroidModifierKeysDownState";
  _Log(1, kFn, __LINE__, L"[%s(+)] Update down status of shift,ctrl and alt on application's OnSetFocus for device",
       kFn);
  IPSSHookHost* host = GetPSSHookHost();
  if (!host || host->GetKmsStateType() != 2) {
    _Log(1, kFn, __LINE__, L"KMS Manager is not connected, ignoring Key sending");
    return;
  }
  const struct {
    bool held;
    int code;
    const wchar_t* line;
  } keys[] = {
      {Held(win::VK_LSHIFT), PHONE_KEY_LSHIFT, L"Reseted left shift on focus "},
      {Held(win::VK_RSHIFT), PHONE_KEY_RSHIFT, L"Reseted right shift on focus "},
      {Held(win::VK_LMENU), PHONE_KEY_ALT, L"Reseted left alt on focus "},
      {Held(win::VK_RMENU), PHONE_KEY_RALT, L"Reseted right alt on focus "},
      {Held(win::VK_LCONTROL) || Held(win::VK_RCONTROL) || Held(win::VK_CONTROL), PHONE_KEY_CTRL,
       L"Reseted ctrl on focus "},
      {Held(win::VK_LWIN) || Held(win::VK_RWIN), PHONE_KEY_WIN, L"Reseted win on focus "},
  };
  for (const auto& k : keys) {
    if (!k.held) continue;
    _Log(1, kFn, __LINE__, k.line);
    Send(0, KEY_PRESSED, k.code);
  }
}

bool PSSKeyboardHandler::IsEscapePressedDuringDrag() { return gEscapeDuringDrag; }
void PSSKeyboardHandler::ClearEscapePressedDuringDrag() { gEscapeDuringDrag = false; }

int PSSKeyboardHandler::PhoneKeyCode(DWORD vk, DWORD scanCode) {
  switch (vk) {
    case win::VK_CONTROL:
    case win::VK_LCONTROL:
    case win::VK_RCONTROL:
      return PHONE_KEY_CTRL;
    case win::VK_MENU:
    case win::VK_LMENU:
      return PHONE_KEY_ALT;
    case win::VK_RMENU:
      return PHONE_KEY_RALT;
    case win::VK_HANGUL:
      return PHONE_KEY_LANGUAGE;
    case win::VK_LEFT:
      return 105;
    case win::VK_UP:
      return 103;
    case win::VK_RIGHT:
      return 106;
    case win::VK_DOWN:
      return 108;
    case win::VK_SNAPSHOT:
      return PHONE_KEY_PRINT;
    case win::VK_INSERT:
      return 110;
    case win::VK_LWIN:
    case win::VK_RWIN:
      return PHONE_KEY_WIN;
    case win::VK_NUMPAD0:
      return 11;
    case win::VK_DECIMAL:
      return 52;
    default:
      break;
  }
  // The keypad's digits are the digit row's: 1 to 9 are 2 to 10.
  if (vk >= win::VK_NUMPAD1 && vk <= win::VK_NUMPAD9) return int(vk - win::VK_NUMPAD1) + 2;
  return int(scanCode);
}

LRESULT PSSKeyboardHandler::LowLevelKeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  constexpr const wchar_t* kFn = L"PSSKeyboardHandler::LowLevelKeyboardProc";
  const auto pass = [&] { return win::CallNextHookEx(nullptr, code, wParam, lParam); };
  constexpr LRESULT kSwallow = 1;
  IPSSHookHost* host = GetPSSHookHost();
  // A negative code carries no key record and is passed on untouched.
  if (code < 0) {
    _Log(0, kFn, __LINE__, L"[%s] nCode not valid.", kFn);
    return pass();
  }
  if (!host || !lParam) return pass();
  const auto& key = *reinterpret_cast<const win::KBDLLHOOKSTRUCT*>(lParam);
  const DWORD vk = key.vkCode;

  HWND target = PSSMouseHandler::GetTargetWindow();
  HWND foreground = win::GetForegroundWindow();
  gEscapeDuringDrag = false;
  const std::wstring foregroundTitle = WindowTitle(foreground);

  // Any key wakes a paused stream behind the frame's resume page.
  std::shared_ptr<IPSSHookFrame> targetFrame = FindPSSFrameOf(*host, target);
  if (targetFrame && targetFrame->IsResumePanelVisible() && !targetFrame->IsResumeRequested() &&
      !host->IsSessionLocked()) {
    targetFrame->SetResumeRequested();
    targetFrame->SendCommandToResume();
    return pass();
  }

  const CString transferring = AfxGetStrRes(L"PC_KELDA_BODY_FILE_TRANSFERRING");
  const bool transferPopupInFront = foregroundTitle == transferring.GetString();

  if (vk == win::VK_ESCAPE) {
    if (host->IsDropMonitoringOn()) {
      _Log(1, kFn, __LINE__, L"[%s] Escape is pressed, cancelling DFP to PC Drag", kFn);
      gEscapeDuringDrag = true;
      return pass();
    }
    if (transferPopupInFront) {
      _Log(1, kFn, __LINE__, L"[%s] Escape is pressed, cancelling active file transfer", kFn);
      win::PostMessageW(host->GetMainWindow(), win::WM_COMMAND, ID_CLOSE_TRANSFER_POPUP, 0);
      return pass();
    }
  }

  std::shared_ptr<IPSSHookFrame> foregroundFrame = FindPSSFrameOf(*host, foreground);
  const bool pasteKey = vk == win::VK_LCONTROL || vk == win::VK_RCONTROL || vk == 'V';
  if (!foregroundFrame && !(transferPopupInFront && pasteKey)) return pass();
  if (!targetFrame && !foregroundFrame) return pass();

  std::shared_ptr<IPSSHookFrame> frame = targetFrame ? targetFrame : foregroundFrame;
  if (!frame) {
    _Log(1, kFn, __LINE__, L"[%s] VeskFrame NULL", kFn);
    return pass();
  }
  const bool keyUp = wParam == win::WM_KEYUP || wParam == win::WM_SYSKEYUP;
  if (vk == win::VK_ESCAPE && !keyUp && win::IsWindowVisible(frame->GetHwnd())) frame->HideFileTransferTips();

  if (!frame->HasPSSInterface()) {
    _Log(1, kFn, __LINE__, L"[%s] SPSSInterface NULL", kFn);
    return pass();
  }
  if (!IsSinkActive(frame->GetSinkState())) {
    _Log(1, kFn, __LINE__, L"[%s] Sink state is not activated.", kFn);
    return pass();
  }
  if (win::IsIconic(frame->GetHwnd())) {
    _Log(1, kFn, __LINE__, L"[%s] VeskFrame IsIconic.", kFn);
    return pass();
  }
  if (frame->IsResumePanelVisible()) return pass();

  _Log(0, kFn, __LINE__,
       L"=====> PSS - KEY PRESSED (wParam : 0x%08X): (flags = 0x%08X / scanCode = 0x%08X / vkCode =  0x%08X /scancode "
       L"int value = %d)<=====",
       unsigned(wParam), unsigned(key.flags), unsigned(key.scanCode), unsigned(vk), int(key.scanCode));
  if (key.scanCode > 254) {
    _Log(1, kFn, __LINE__, L"=====> %d SCANCODE_NOT_IN_RANGE: The code must be a value in the range 1 to 254.",
         int(key.scanCode));
    return pass();
  }

  if (key.flags & win::LLKHF_EXTENDED) {
    if (key.scanCode == 0x31 && vk == 0xFF) {
      _Log(1, kFn, __LINE__,
           L"[%s][=====> PSS - KEY PRESSED](Not allow extended keypress to stop (decresae_opacity in win7 fn+f10)",
           kFn);
      return kSwallow;
    }
    const bool keypadKey = key.scanCode == 0x35 || key.scanCode == 0x1C || key.scanCode == 0x45;
    if (!keypadKey && !IsSentExtendedKey(vk)) {
      _Log(0, kFn, __LINE__, L"KeyboardEvent Expanded Func Key will be ignored = %02X", unsigned(vk));
      return pass();
    }
  }

  int phoneCode = PhoneKeyCode(vk, key.scanCode);
  if (SHotKeyManager* hotKeys = host->GetHotKeyManager()) {
    const int replaced = hotKeys->GetScanCode(phoneCode);
    if (replaced > 0) phoneCode = replaced;
  }
  gAltHeld = Held(win::VK_MENU);
  const bool altHeld = gAltHeld;
  if (altHeld && vk == win::VK_SNAPSHOT) phoneCode = PHONE_KEY_PRINT;
  int action = KEY_PRESSED;
  if (wParam == win::WM_KEYDOWN || wParam == win::WM_SYSKEYDOWN) {
    _Log(0, kFn, __LINE__, L"KEY DOWN %d", phoneCode);
  } else if (keyUp) {
    action = KEY_RELEASED;
    _Log(0, kFn, __LINE__, L"KEY UP %d", phoneCode);
  }
  const bool ctrlHeld = Held(win::VK_CONTROL);
  const bool shiftHeld = Held(win::VK_SHIFT);
  const int kmsArgument = host->GetKmsKeyboardArgument();

  if (altHeld && key.scanCode == 15) {
    if (EnvironVar::GetIsAltTabForWindowsOnly() == 1) {
      Send(0, KEY_RELEASED, PHONE_KEY_ALT);
      return pass();
    }
    _Log(1, kFn, __LINE__, L"[%s] (Send ALT+TAB event)", kFn);
    Send(kmsArgument, action, phoneCode);
    return kSwallow;
  }
  if (gWinHeld && phoneCode == 34) {
    Send(0, KEY_RELEASED, PHONE_KEY_WIN);
    gWinHeld = false;
    gWinReleased = true;
    _Log(1, kFn, __LINE__, L"[%s] (Not allow any win+other button preses due to keyboard hoocking.", kFn);
    return kSwallow;
  }
  if (gWinHeld && phoneCode == PHONE_KEY_L) {
    gWinLSeen = true;
    _Log(1, kFn, __LINE__, L"[%s][KEYBOARD] WIN + L button pressed.", kFn);
  }
  if (vk == win::VK_LWIN || vk == win::VK_RWIN) {
    _Log(1, kFn, __LINE__, L"[%s] (Send WIN key event for all apps opening)", kFn);
    Send(kmsArgument, action, phoneCode);
    gWinHeld = action == KEY_PRESSED;
    gWinReleased = action == KEY_RELEASED;
    if (TakeWindowsKeyPass(*host)) {
      _Log(1, kFn, __LINE__, L"[%s][TEST_LOG]", kFn);
      return pass();
    }
    return kSwallow;
  }
  if (altHeld && vk == win::VK_ESCAPE) {
    _Log(1, kFn, __LINE__, L"[%s] (Handling ALT+ESC event)", kFn);
    Send(0, KEY_RELEASED, PHONE_KEY_ALT);
    return pass();
  }
  const struct {
    bool matches;
    const wchar_t* line;
  } languageAndSystemKeys[] = {
      {ctrlHeld && vk == win::VK_ESCAPE, L"[%s] (Send CTRL+ESC event)"},
      {shiftHeld && vk == win::VK_SPACE, L"[%s] (Send VK_SHIFT + VK_SPACE : language change  event)"},
      {altHeld && (phoneCode == PHONE_KEY_LSHIFT || phoneCode == PHONE_KEY_RSHIFT),
       L"[%s] (Send ALT + VK_SHIFT : language change  event)"},
      {shiftHeld && (phoneCode == PHONE_KEY_ALT || phoneCode == PHONE_KEY_RALT),
       L"[%s] (Send SHIFT + VK_MENU : language change  event)"},
  };
  for (const auto& row : languageAndSystemKeys) {
    if (!row.matches) continue;
    _Log(1, kFn, __LINE__, row.line, kFn);
    Send(kmsArgument, action, phoneCode);
    return kSwallow;
  }
  if (vk == win::VK_HANJA || vk == win::VK_HANGUL) {
    if (action == KEY_PRESSED) {
      _Log(1, kFn, __LINE__, L"[%s] (Send keyboard language change event)", kFn);
      Send(0, KEY_PRESSED, PHONE_KEY_LANGUAGE);
      Send(0, KEY_RELEASED, PHONE_KEY_LANGUAGE);
    }
    return kSwallow;
  }

  // Held Ctrl repeats its press; the phone gets one.
  if (action == KEY_PRESSED && phoneCode == PHONE_KEY_CTRL && gLastKeyDown == PHONE_KEY_CTRL) {
    _Log(0, kFn, __LINE__, L"==========> Ignoring multiple Ctrl key sending <==========");
  } else {
    _Log(0, kFn, __LINE__, L"==========> Send to device [ScanCode : %d][%s]", phoneCode,
         action == KEY_RELEASED ? L"KEY_UP" : L"KEY_DOWN");
    Send(kmsArgument, action, phoneCode);
    gLastKeyDown = action == KEY_PRESSED ? phoneCode : -1;
    if (gWinLSeen) {
      Send(0, KEY_RELEASED, PHONE_KEY_L);
      Send(0, KEY_RELEASED, PHONE_KEY_WIN);
    }
  }
  if (ctrlHeld && vk == 'V') {
    _Log(0, kFn, __LINE__, L"==========> Sending extra V_Up <==========");
    Send(0, KEY_RELEASED, PHONE_KEY_V);
  }
  if (IsLockKey(vk)) {
    win::OutputDebugStringW(L"NumLock");
    if (gWinHeld && !TakeWindowsKeyPass(*host)) return kSwallow;
  }
  return pass();
}
