#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/SHotKeyManager.h"

using namespace corvex_test;
using HK = SHotKeyManager;

namespace {

const wchar_t* const kKms = L"Software\\Morvane\\Morvane Kelda\\KMS";

// The phone takes Linux input event codes: each event is the code of the same number.
TEST(SHotKeyManagerTest, EventsAreLinuxInputCodesWithTheirNames) {
  struct {
    HK::HotKeyEvent event;
    int linuxCode;
    const wchar_t* name;
  } cases[] = {
      {HK::HOTKEY_NONE, KEY_RESERVED, L"None"},
      {HK::HOTKEY_VOLUME_DOWN, KEY_VOLUMEDOWN, L"Volume Down"},
      {HK::HOTKEY_VOLUME_UP, KEY_VOLUMEUP, L"Volume Up"},
      {HK::HOTKEY_MENU, KEY_COMPOSE, L"Menu"},
      {HK::HOTKEY_STATUS_BAR, KEY_WAKEUP, L"Show/Hide Status bar"},
      {HK::HOTKEY_INTERNET, KEY_WWW, L"Internet"},
      {HK::HOTKEY_BACK, KEY_BACK, L"Back"},
      {HK::HOTKEY_NEXT, KEY_NEXTSONG, L"Next"},
      {HK::HOTKEY_PLAY_PAUSE, KEY_PLAYPAUSE, L"Play/Pause Music"},
      {HK::HOTKEY_PREV, KEY_PREVIOUSSONG, L"Prev"},
      {HK::HOTKEY_REWIND, KEY_REWIND, L"Rewind"},
      {HK::HOTKEY_CALL, KEY_PHONE, L"Call"},
      {HK::HOTKEY_HOME, KEY_HOMEPAGE, L"Home"},
      {HK::HOTKEY_FAST_FORWARD, KEY_FASTFORWARD, L"Fast Forward"},
      {HK::HOTKEY_SEARCH, KEY_SEARCH, L"Search"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.linuxCode, int(c.event)) << c.name;
    EXPECT_EQ(CString(c.name), HK::ConvertHotKeyEventString(c.event));
  }
  DebugCapture log;
  EXPECT_EQ(CString(L"0"), HK::ConvertHotKeyEventString(116));
  EXPECT_TRUE(log.Saw(L"ERROR!!!!"));
}

TEST(SHotKeyManagerTest, NewManagerMapsNothing) {
  HK manager;
  EXPECT_EQ(0x3B, manager.GetScanCode(0x3B));
  EXPECT_EQ(0x58, manager.GetScanCode(0x58));
  for (unsigned long vk = 0x6F; vk <= 0x7C; ++vk) EXPECT_EQ(0, manager.GetScanCode(vk)) << vk;
  EXPECT_EQ(0, manager.GetScanCode(HK::MIDDLE_CLICK));
  EXPECT_EQ(0, manager.GetScanCode(HK::RIGHT_CLICK));
  EXPECT_EQ(5, manager.GetScanCode(HK::MouseAction(5)));
}

TEST(SHotKeyManagerTest, LookupsByScanCodeVirtualKeyAndMouseAction) {
  HK manager;
  // F1 to F10 are consecutive scan codes, F11 and F12 are not; their virtual keys are 0x70 on.
  struct {
    HK::KeyboardAction key;
    unsigned long virtualKey;
    HK::HotKeyEvent event;
  } keys[] = {{HK::KEYBOARD_F1, 0x70, HK::HOTKEY_BACK},
              {HK::KeyboardAction(0x3C), 0x71, HK::HOTKEY_HOME},
              {HK::KEYBOARD_F10, 0x79, HK::HOTKEY_SEARCH},
              {HK::KEYBOARD_F11, 0x7A, HK::HOTKEY_HOME},
              {HK::KEYBOARD_F12, 0x7B, HK::HOTKEY_CALL}};
  for (const auto& k : keys) manager.SetKeyboardHotkey(k.key, k.event);
  for (const auto& k : keys) {
    EXPECT_EQ(k.event, manager.GetScanCode(int(k.key))) << k.key;
    EXPECT_EQ(k.event, manager.GetScanCode(k.virtualKey)) << k.virtualKey;
  }
  EXPECT_EQ(0x3D, manager.GetScanCode(0x3D));  // F3: not mapped
  EXPECT_EQ(0, manager.GetScanCode(0x72ul));

  DebugCapture log;
  manager.SetKeyboardHotkey(HK::KeyboardAction(0x45), HK::HOTKEY_BACK);  // between F10 and F11: ignored
  EXPECT_EQ(0x45, manager.GetScanCode(0x45));
  EXPECT_TRUE(log.Saw(L"Wrong parameter"));

  manager.SetMouseHotkey(HK::MIDDLE_CLICK, HK::HOTKEY_HOME);
  manager.SetMouseHotkey(HK::RIGHT_CLICK, HK::HOTKEY_BACK);
  manager.SetMouseHotkey(HK::MouseAction(2), HK::HOTKEY_CALL);
  EXPECT_EQ(HK::HOTKEY_HOME, manager.GetScanCode(HK::MIDDLE_CLICK));
  EXPECT_EQ(HK::HOTKEY_BACK, manager.GetScanCode(HK::RIGHT_CLICK));
  EXPECT_EQ(2, manager.GetScanCode(HK::MouseAction(2)));

  // The four-byte form maps in place, little-endian.
  unsigned char code[4] = {0x57, 0, 0, 0};
  EXPECT_EQ(code, manager.GetScanCode(code));
  EXPECT_EQ((std::array<unsigned char, 4>{172, 0, 0, 0}),
            (std::array<unsigned char, 4>{code[0], code[1], code[2], code[3]}));
  unsigned char big[4] = {0x3B, 0x01, 0, 0};  // 0x013B: not a function key
  manager.GetScanCode(big);
  EXPECT_EQ((std::array<unsigned char, 4>{0x3B, 0x01, 0, 0}),
            (std::array<unsigned char, 4>{big[0], big[1], big[2], big[3]}));
}

TEST(SHotKeyManagerTest, InitSettingLoadsTheFourteenSettings) {
  ClearSettings();
  EnvironVar::CreateSettingRegistryKey();
  for (int n = 1; n <= 12; ++n)
    PutDword(win::HKEY_CURRENT_USER, kKms, (L"KeyboardActionF" + std::to_wstring(n)).c_str(), DWORD(100 + n));
  PutDword(win::HKEY_CURRENT_USER, kKms, L"MidClick", 172);
  PutDword(win::HKEY_CURRENT_USER, kKms, L"RightClick", 158);
  HK manager;
  manager.InitSetting();
  EXPECT_EQ(101, manager.GetScanCode(0x3B));
  EXPECT_EQ(110, manager.GetScanCode(0x44));
  EXPECT_EQ(111, manager.GetScanCode(0x57));
  EXPECT_EQ(112, manager.GetScanCode(0x58));
  EXPECT_EQ(112, manager.GetScanCode(0x7Bul));
  EXPECT_EQ(172, manager.GetScanCode(HK::MIDDLE_CLICK));
  EXPECT_EQ(158, manager.GetScanCode(HK::RIGHT_CLICK));

  // The settings page stores through the same names the manager loads.
  EnvironVar::SetKeyEvent(1000, 0x3C);
  EnvironVar::SetKeyEvent(115, HK::RIGHT_CLICK);
  manager.InitSetting();
  EXPECT_EQ(1000, manager.GetScanCode(0x3C));
  EXPECT_EQ(115, manager.GetScanCode(HK::RIGHT_CLICK));
}

}  // namespace
