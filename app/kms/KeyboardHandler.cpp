#include "app/kms/KeyboardHandler.h"

#include <cstring>

#include "app/kms/IKmsRequestHosts.h"
#include "app/kms/PhoneInfo.h"
#include "corvex/Log.h"
#include "corvex/SHotKeyManager.h"
#include "platform/sync/Sync.h"
#include "platform/text/DebugOutput.h"

using namespace win;

namespace {

std::atomic<KeyboardHandler*> gInstance{nullptr};
std::atomic<HHOOK> gHook{nullptr};
// Only the hook thread touches these.
int _isCtrlDown = 0;
int _isShiftDown = 0;
int _isAltDown = 0;

constexpr DWORD kScanCtrl = 29;
constexpr DWORD kScanLeftShift = 42;
constexpr DWORD kScanAlt = 56;
constexpr DWORD kFlagsUp = 128;

void DebugLine(const CString& text) { OutputDebugStringW(text.GetString()); }

}  // namespace

BEGIN_MESSAGE_MAP(KeyboardHandler, CWinThread)
ON_THREAD_MESSAGE(KeyboardHandler::kRunHookMessage, &KeyboardHandler::RunHookProc)
ON_THREAD_MESSAGE(KeyboardHandler::kUnHookMessage, &KeyboardHandler::UnHookProc)
END_MESSAGE_MAP()

KeyboardHandler::KeyboardHandler() { m_bAutoDelete = FALSE; }

KeyboardHandler::~KeyboardHandler() = default;

KeyboardHandler* KeyboardHandler::GetInstance() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex) {
    const DWORD waited = WaitForSingleObject(mutex, kMutexWaitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      if (!gInstance.load()) gInstance = AfxBeginThread<KeyboardHandler>(THREAD_PRIORITY_NORMAL);
      ReleaseMutex(mutex);
    } else {
      _Log(0, L"KeyboardHandler::GetInstance", __LINE__, L"the mutex %s was not had in %u ms", kMutexName,
           unsigned(kMutexWaitMs));
    }
    CloseHandle(mutex);
  }
  return gInstance.load();
}

void KeyboardHandler::RunHook() { PostThreadMessage(kRunHookMessage, 0, 0); }

void KeyboardHandler::UnHook() { PostThreadMessage(kUnHookMessage, 0, 0); }

int KeyboardHandler::GetStatus() {
  if (_isPaused) return 1;
  return gHook.load() ? 0 : 2;
}

void KeyboardHandler::RunHookProc(WPARAM, LPARAM) {
  RemoveHook();
  const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHandler::LowLevelKeyboardProc, nullptr, 0);
  if (!hook)
    _Log(0, L"KeyboardHandler::RunHookProc", __LINE__, L"SetWindowsHookEx() returns NULL. (GetLastError() returns 0x%08X.",
         unsigned(GetLastError()));
  gHook = hook;
}

void KeyboardHandler::UnHookProc(WPARAM, LPARAM) { RemoveHook(); }

void KeyboardHandler::RemoveHook() {
  const HHOOK hook = gHook.load();
  if (hook && UnhookWindowsHookEx(hook)) gHook = nullptr;
}

int KeyboardHandler::ExitInstance() {
  RemoveHook();
  return CWinThread::ExitInstance();
}

void KeyboardHandler::Release() {
  KeyboardHandler* expected = this;
  gInstance.compare_exchange_strong(expected, nullptr);
  // The hook goes on its own thread as the loop ends (ExitInstance), so no key is in the
  // procedure while the object is destroyed.
  PostThreadMessage(WM_QUIT, 0, 0);
  if (WaitForSingleObject(m_hThread, kReleaseWaitMs) != WAIT_OBJECT_0) {
    // A thread stuck in a send still uses the object: better kept than freed under it.
    _Log(0, L"KeyboardHandler::Release", __LINE__, L"the hook thread did not end in %u ms", unsigned(kReleaseWaitMs));
    return;
  }
  delete this;
}

BYTE KeyboardHandler::KeyCodeFor(DWORD vk, DWORD scanCode) {
  switch (vk) {
    case VK_MENU:
    case VK_LMENU:
      return 101;
    case VK_RMENU:
      return 100;
    case VK_LEFT:
      return 105;
    case VK_UP:
      return 103;
    case VK_RIGHT:
      return 106;
    case VK_DOWN:
      return 108;
    case VK_NUMPAD0:
      return 11;
    case VK_DECIMAL:
      return 52;
    default:
      break;
  }
  if (vk >= VK_NUMPAD1 && vk <= VK_NUMPAD9) return BYTE(2 + (vk - VK_NUMPAD1));
  return BYTE(scanCode & 0xFF);
}

bool KeyboardHandler::IsSendableExtendedKey(DWORD vk, DWORD scanCode) {
  if (scanCode == 28 || scanCode == 53 || scanCode == 69) return true;
  switch (vk) {
    case VK_CONTROL:
    case VK_MENU:
    case 0x15:  // Kana / Hangul
    case 0x17:  // Junja
    case 0x19:  // Hanja / Kanji
    case VK_DELETE:
    case VK_PROCESSKEY:
      return true;
    default:
      break;
  }
  return (vk >= VK_PRIOR && vk <= VK_DOWN) || (vk >= VK_RSHIFT && vk <= VK_RMENU);
}

void KeyboardHandler::Tell(const CString& text) {
  if (IInputObserver* observer = _observer.load()) observer->OnMessage(text);
}

LRESULT KeyboardHandler::LowLevelKeyboardProc(int code, WPARAM message, LPARAM event) {
  KeyboardHandler* self = gInstance.load();
  if (!self || !event) return CallNextHookEx(gHook.load(), code, message, event);
  return self->OnKey(code, message, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(event), event);
}

LRESULT KeyboardHandler::OnKey(int code, WPARAM message, const KBDLLHOOKSTRUCT& event, LPARAM raw) {
  const auto pass = [&] { return CallNextHookEx(gHook.load(), code, message, raw); };
  constexpr LRESULT kSwallow = 1;
  SHotKeyManager* hotKeys = _hotKeyManager.load();
  IKMSCallbackInterface* callback = _callback.load();
  PhoneInfo* phone = _phoneInfo.load();
  const bool phoneActive = phone && phone->IsActived();

  // The hot keys work whoever has the input; only a key-up counts, so that the key-down
  // has already gone wherever it went.
  if (code >= 0 && hotKeys && message == WM_KEYUP) {
    const int hotKey = hotKeys->GetScanCode(static_cast<unsigned long>(event.vkCode));
    if (hotKey == kToggleKmsEvent) {
      if (callback) callback->SetToggleKMS();
      return kSwallow;
    }
    if (hotKey == kTogglePssEvent) {
      if (callback) callback->SetTogglePSS();
      return kSwallow;
    }
  }

  if (code >= 0 && (IsPSSFileTransferHooking || IsKMSFileTransferHooking || phoneActive)) {
    // Exact flag values: the right Ctrl (extended) and injected keys leave the state alone.
    bool ctrlReleased = false;
    if (event.scanCode == kScanCtrl) {
      if (event.flags == 0) _isCtrlDown = 1;
      if (event.flags == kFlagsUp) {
        _isCtrlDown = 0;
        ctrlReleased = true;
      }
    } else if (event.scanCode == kScanLeftShift) {
      if (event.flags == 0) _isShiftDown = 1;
      if (event.flags == kFlagsUp) _isShiftDown = 0;
    } else if (event.scanCode == kScanAlt) {
      if (event.flags == 0) _isAltDown = 1;
      if (event.flags == kFlagsUp) _isAltDown = 0;
    }
    if (!ctrlReleased && _isCtrlDown == 1 && _isShiftDown == 0 && _isAltDown == 0 && event.flags == 0 &&
        event.vkCode == 'V' && callback)
      callback->ClipboardFileCopyUploadEvent_PasteEvent();
  }

  if (!phoneActive) {
    _Log(0, L"KeyboardHandler::LowLevelKeyboardProc", __LINE__, L"Is NOT Activated Phone");
    return pass();
  }
  if (code < 0 || _isPaused) return pass();

  const int action = (message == WM_KEYUP || message == WM_SYSKEYUP) ? 1 : 0;
  IKmsInputLink* link = _link.load();
  unsigned char keyCode[4] = {BYTE(event.scanCode & 0xFF), 0, 0, 0};

  // Caps Lock toggles on both sides.
  if (event.vkCode == VK_CAPITAL) {
    link->sendKeyboardEvent(phone->_linkId, action, 0, reinterpret_cast<char*>(keyCode));
    return pass();
  }

  CString line;
  line.Format(L"=====>MorvaneKelda KMS - KEY PRESSED : (flags = 0x%08X / scanCode = 0x%08X / vkCode = 0x%08X) <=====",
              unsigned(event.flags), unsigned(event.scanCode), unsigned(event.vkCode));
  DebugLine(line);

  if (event.scanCode == kAltGrCtrlScanCode) {
    DebugLine(L"Skip Ctrl Key(541) when AltGr key pressed.");
    return kSwallow;
  }
  if ((event.flags & LLKHF_EXTENDED) && !IsSendableExtendedKey(event.vkCode, event.scanCode)) {
    if (_observer.load()) {
      line.Format(L"KeyboardEvent Expanded Func Key will be ignored = %02X", unsigned(event.scanCode));
      Tell(line);
    }
    return kSwallow;
  }

  keyCode[0] = KeyCodeFor(event.vkCode, event.scanCode);
  if (hotKeys) {
    if (_observer.load()) {
      line.Format(L"[MorvaneKelda Connection] sendKeyboardEvent - %d, ScanCode = %ld(%02X,%02X,%02X,%02X)", action,
                  long(event.scanCode), keyCode[0], keyCode[1], keyCode[2], keyCode[3]);
      Tell(line);
    }
    hotKeys->GetScanCode(keyCode);
  }
  const int result = link->sendKeyboardEvent(phone->_linkId, action, 0, reinterpret_cast<char*>(keyCode));
  if (IInputObserver* observer = _observer.load()) {
    if (result != 0) observer->OnError(result);
    line.Format(L"[MorvaneKelda Connection] sendKeyboardEvent - %d, ScanCode = %ld(%02X,%02X,%02X,%02X), Result = %d",
                action, long(event.scanCode), keyCode[0], keyCode[1], keyCode[2], keyCode[3], result);
    observer->OnMessage(line);
  }

  if (event.vkCode == VK_NUMLOCK || event.vkCode == VK_SCROLL) {
    Tell(L"NumLock");
    return pass();
  }
  return kSwallow;
}
