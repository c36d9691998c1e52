#include "corvex/SHotKeyManager.h"

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/settings/FunctionKeys.h"

namespace corvex::settings {

int FunctionKeyNumber(int scanCode) {
  if (scanCode >= SHotKeyManager::KEYBOARD_F1 && scanCode <= SHotKeyManager::KEYBOARD_F10)
    return scanCode - SHotKeyManager::KEYBOARD_F1 + 1;
  if (scanCode == SHotKeyManager::KEYBOARD_F11) return 11;
  if (scanCode == SHotKeyManager::KEYBOARD_F12) return 12;
  return 0;
}

}  // namespace corvex::settings

namespace {
// The virtual-key codes of F1 and F12.
constexpr unsigned long kVirtualF1 = 0x70;
constexpr unsigned long kVirtualF12 = 0x7B;
}  // namespace

SHotKeyManager::SHotKeyManager() {
  for (auto& slot : _operation) slot.store(HOTKEY_NONE);
}

SHotKeyManager::~SHotKeyManager() = default;

int SHotKeyManager::FunctionKeySlot(int scanCode) {
  const int n = corvex::settings::FunctionKeyNumber(scanCode);
  return n == 0 ? -1 : kFirstFunctionKey + n - 1;
}

void SHotKeyManager::InitSetting() {
  for (int n = 1; n <= 12; ++n) _operation[kFirstFunctionKey + n - 1].store(EnvironVar::GetHotKeyEvent(n));
  _operation[kRight].store(EnvironVar::GetHotKeyEvent(RIGHT_CLICK));
  _operation[kMiddle].store(EnvironVar::GetHotKeyEvent(MIDDLE_CLICK));
}

void SHotKeyManager::SetMouseHotkey(MouseAction action, HotKeyEvent event) {
  if (action == MIDDLE_CLICK) _operation[kMiddle].store(event);
  if (action == RIGHT_CLICK) _operation[kRight].store(event);
}

void SHotKeyManager::SetKeyboardHotkey(KeyboardAction key, HotKeyEvent event) {
  const int slot = FunctionKeySlot(key);
  if (slot >= 0) _operation[slot].store(event);
}

int SHotKeyManager::GetScanCode(MouseAction action) {
  if (action == MIDDLE_CLICK) return _operation[kMiddle].load();
  if (action == RIGHT_CLICK) return _operation[kRight].load();
  return action;
}

int SHotKeyManager::GetScanCode(int scanCode) {
  const int slot = FunctionKeySlot(scanCode);
  if (slot < 0) {
    _Log(0, L"SHotKeyManager::GetScanCode", __LINE__, L"Wrong parameter");
    return scanCode;
  }
  const int event = _operation[slot].load();
  return event != HOTKEY_NONE ? event : scanCode;
}

unsigned char* SHotKeyManager::GetScanCode(unsigned char* code) {
  if (!code) return code;
  const uint32_t in =
      uint32_t(code[0]) | uint32_t(code[1]) << 8 | uint32_t(code[2]) << 16 | uint32_t(code[3]) << 24;
  const uint32_t out = uint32_t(GetScanCode(int(in)));
  for (int i = 0; i < 4; ++i) code[i] = static_cast<unsigned char>(out >> (8 * i));
  return code;
}

int SHotKeyManager::GetScanCode(unsigned long virtualKey) {
  if (virtualKey < kVirtualF1 || virtualKey > kVirtualF12) return 0;
  return _operation[kFirstFunctionKey + int(virtualKey - kVirtualF1)].load();
}

CString SHotKeyManager::ConvertHotKeyEventString(int event) {
  static constexpr struct {
    int event;
    const wchar_t* name;
  } kNames[] = {
      {HOTKEY_NONE, L"None"},
      {HOTKEY_VOLUME_DOWN, L"Volume Down"},
      {HOTKEY_VOLUME_UP, L"Volume Up"},
      {HOTKEY_MENU, L"Menu"},
      {HOTKEY_STATUS_BAR, L"Show/Hide Status bar"},
      {HOTKEY_INTERNET, L"Internet"},
      {HOTKEY_BACK, L"Back"},
      {HOTKEY_NEXT, L"Next"},
      {HOTKEY_PLAY_PAUSE, L"Play/Pause Music"},
      {HOTKEY_PREV, L"Prev"},
      {HOTKEY_REWIND, L"Rewind"},
      {HOTKEY_CALL, L"Call"},
      {HOTKEY_HOME, L"Home"},
      {HOTKEY_FAST_FORWARD, L"Fast Forward"},
      {HOTKEY_SEARCH, L"Search"},
  };
  for (const auto& n : kNames)
    if (n.event == event) return n.name;
  _Log(1, L"SHotKeyManager::ConvertHotKeyEventString", __LINE__, L"ERROR!!!!");
  return L"0";
}
