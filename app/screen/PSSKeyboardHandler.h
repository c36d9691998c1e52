// The keyboard of the phone-screen mode: while a phone-screen frame has the keyboard, a
// low-level keyboard hook takes every key, maps it to the phone's key code and sends it over the
// keyboard-and-mouse link. It keeps from Windows the shortcuts meant for the phone (the Windows
// key and its combinations, Ctrl+Esc, the input-language switches), lets Windows have Alt+Tab
// when the user chose so and Alt+Esc, cancels a running copy or drag from the phone on Escape,
// and resumes a paused stream on any key. The handler owns the hook on a user-interface thread
// of its own and offers the helpers that press or release modifier keys on the phone.
//
// Threads: GetInstance, PSSRunHook and PSSUnHook from any thread; the hook is installed and
// removed only on the handler's thread (messages 1734 and 1735), where LowLevelKeyboardProc
// runs too. The helpers run on their callers' threads and only send keys. The process-wide
// flags are atomic words: the hook thread writes them, the Office drop handling reads and
// clears the Escape-during-drag flag.
#pragma once

#include <atomic>
#include <mutex>

#include "app/screen/PSSHookInterfaces.h"
#include "platform/afx/WinThread.h"

class PSSKeyboardHandler : public win::CWinThread {
 public:
  static constexpr UINT kRunHookMessage = 1734;
  static constexpr UINT kUnHookMessage = 1735;
  // The main window's command that closes its file-transfer progress popup.
  static constexpr WPARAM ID_CLOSE_TRANSFER_POPUP = 2035;

  // The phone's key codes that the helpers and the special keys send.
  enum PhoneKey : int {
    PHONE_KEY_CTRL = 29,
    PHONE_KEY_L = 38,
    PHONE_KEY_LSHIFT = 42,
    PHONE_KEY_V = 47,
    PHONE_KEY_RSHIFT = 54,
    PHONE_KEY_ALT = 56,
    PHONE_KEY_F4 = 62,
    PHONE_KEY_PRINT = 99,
    PHONE_KEY_RALT = 100,
    PHONE_KEY_WIN = 125,
    PHONE_KEY_LANGUAGE = 242,
  };
  enum KeyAction : int { KEY_PRESSED = 0, KEY_RELEASED = 1 };

  // The one handler of the process, its thread started by the first call (under the named
  // mutex "PSSKeyboardHandler", waiting at most 3000 ms for another caller); null when that
  // wait failed and no handler exists yet.
  static PSSKeyboardHandler* GetInstance();
  // Ends the handler's thread (its hook removed) and forgets it; the next GetInstance starts a
  // new one. For the program's exit and for tests.
  static void DestroyInstance();

  PSSKeyboardHandler();
  ~PSSKeyboardHandler() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  void PSSRunHook();
  void PSSUnHook();
  // On the handler's thread.
  void PSS_RunHookProc(WPARAM, LPARAM);
  void PSS_UnHookProc(WPARAM, LPARAM);
  bool IsHooked();

  // Helpers: key sequences to the phone.
  static void PressCtrl();
  static void PressAltPlusF4();
  static void PressWinPlusL();
  // The application loses the focus: the Alt+Shift pairs that were held when it got the focus
  // are let go on Windows, and every modifier is released on the phone.
  void ResetModifierKey();
  // The application got the focus: the modifiers held on the PC go to the phone as pressed.
  void UpdateAndroidModifierKeysDownState();
  void StoreWindowsModifierKeysState();

  static LRESULT LowLevelKeyboardProc(int code, WPARAM wParam, LPARAM lParam);

  // The phone code of a Windows key (the table's, else its scan code).
  static int PhoneKeyCode(DWORD vkCode, DWORD scanCode);

  // Set when Escape cancelled a drag out of the phone screen; the Office drop handling reads
  // and clears it.
  static bool IsEscapePressedDuringDrag();
  static void ClearEscapePressedDuringDrag();

  // The lock keys' states as the main window last took them.
  int _isNumLockOn = 0;
  int _isCapsLockOn = 0;
  int _isScrollLockOn = 0;

 protected:
  const win::MessageMap* GetMessageMap() const override;

 public:
  static const win::MessageMap* GetThisMessageMap();

 private:
  static void Send(int unused, int action, int code);

  // Whether each Alt+Shift pair was held as the application got the focus.
  int _isLAltLShiftDown = 0;
  int _isLAltRShiftDown = 0;
  int _isRAltLShiftDown = 0;
  int _isRAltRShiftDown = 0;

  std::mutex _hookLock;
  HHOOK _hookKeyboard = nullptr;  // under _hookLock
};
