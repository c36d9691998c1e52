// The hot keys of keyboard-and-mouse sharing: which phone key event the PC's right and middle
// mouse buttons and its function keys F1 to F12 send while the phone is driven from the PC.
//
// The manager holds the fourteen choices in memory, loads them from the settings (sub-key KMS)
// and answers lookups by mouse action, PC scan code or virtual-key code. The main program's
// application object holds one; its keyboard and mouse hooks read it on their own threads
// while the settings may change it, so every slot is read and written atomically.
#pragma once

#include <atomic>
#include <cstdint>

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

class CORVEX_API SHotKeyManager {
 public:
  // A phone key event: a key code of the phone's input system, which is Linux's
  // (linux/input-event-codes.h). A slot may also hold one of the main program's own events.
  enum HotKeyEvent : int32_t {
    HOTKEY_NONE = 0,
    HOTKEY_VOLUME_DOWN = 114,
    HOTKEY_VOLUME_UP = 115,
    HOTKEY_MENU = 127,
    HOTKEY_STATUS_BAR = 143,
    HOTKEY_INTERNET = 150,
    HOTKEY_BACK = 158,
    HOTKEY_NEXT = 163,
    HOTKEY_PLAY_PAUSE = 164,
    HOTKEY_PREV = 165,
    HOTKEY_REWIND = 168,
    HOTKEY_CALL = 169,
    HOTKEY_HOME = 172,
    HOTKEY_FAST_FORWARD = 208,
    HOTKEY_SEARCH = 217,
  };
  enum MouseAction : int32_t { MIDDLE_CLICK = 0, RIGHT_CLICK = 1 };
  // The PC keyboard's scan codes of the function keys (F11 and F12 do not follow F10).
  enum KeyboardAction : int32_t {
    KEYBOARD_F1 = 0x3B,
    KEYBOARD_F10 = 0x44,
    KEYBOARD_F11 = 0x57,
    KEYBOARD_F12 = 0x58,
  };

  SHotKeyManager();
  ~SHotKeyManager();

  // Loads the fourteen slots from KeyboardActionF1 to KeyboardActionF12, RightClick and
  // MidClick of the settings.
  void InitSetting();
  // Other mouse actions and scan codes are ignored.
  void SetMouseHotkey(MouseAction action, HotKeyEvent event);
  void SetKeyboardHotkey(KeyboardAction key, HotKeyEvent event);

  // The slot of a mouse action; any other action comes back as it was given.
  int GetScanCode(MouseAction action);
  // The slot of a function key's scan code, or the scan code itself when that slot is not set;
  // any other code is logged as a wrong parameter and comes back as it was.
  int GetScanCode(int scanCode);
  // The same on a 32-bit little-endian code in the first four bytes, replaced in place.
  unsigned char* GetScanCode(unsigned char* code);
  // The slot of a virtual-key code of F1 to F12 (0x70 to 0x7B); 0 for every other key.
  int GetScanCode(unsigned long virtualKey);

  // The display name of a phone key event; "0" for an event without one.
  static CString ConvertHotKeyEventString(int event);

 private:
  static constexpr int kRight = 0;
  static constexpr int kMiddle = 1;
  static constexpr int kFirstFunctionKey = 2;
  static constexpr int kSlots = 14;

  // The slot of F1 to F12 for a scan code, or -1.
  static int FunctionKeySlot(int scanCode);

  std::atomic<int32_t> _operation[kSlots];
};
