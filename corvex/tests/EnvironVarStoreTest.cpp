#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"

using namespace corvex_test;
using namespace corvex::settings;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const wchar_t* const kKey = L"Software\\Morvane\\Morvane Kelda";
const wchar_t* const kKms = L"Software\\Morvane\\Morvane Kelda\\KMS";
const wchar_t* const kMachine = L"SOFTWARE\\Morvane\\Morvane Kelda";

std::set<std::wstring> NameSet(const wchar_t* path) {
  auto v = ValueNames(HKEY_CURRENT_USER, path);
  return std::set<std::wstring>(v.begin(), v.end());
}

void FirstStart() {
  EnvironVar::CreateSettingRegistryKey();
  EnvironVar::CopySettingsFromLocalMachineToCurrentUser();
  EnvironVar::CopyDefaultSettingsFromLocalMachineToCurrentUser();
}

TEST(EnvironVarStoreTest, FirstStartFillsExactlyTheListedValues) {
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"InstallPath", L"/opt/kelda/MorvaneKelda");
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"Version", L"2.1.0.7");
  PutDword(HKEY_LOCAL_MACHINE, kMachine, L"LogLevel", 0);
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"HiddenNumber", L"3");
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"Language", L"de-DE");
  FirstStart();

  for (const wchar_t* sub :
       {L"KMS", L"ConnectedDeviceList", L"AllowedDeviceList", L"FavoriteAppList", L"ConnectedDeviceInfo"}) {
    HKEY k = nullptr;
    EXPECT_EQ(win::ERROR_SUCCESS, win::RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(sub), 0, win::KEY_READ, &k))
        << sub;
    win::RegCloseKey(k);
  }
  // IsLoggerRunning is the logger's own read of its private-logging switch, written back as
  // an empty text like every missing setting that is read.
  const std::set<std::wstring> want = {L"InstallPath",
                                       L"Version",
                                       L"LogLevel",
                                       L"HiddenNumber",
                                       L"UseCallForwarding",
                                       L"VolumeBoostingEnable",
                                       L"NotifyUpdate",
                                       L"CheckSound",
                                       L"ShowNoticePopupCount",
                                       L"WifiWfdResolutionWidth",
                                       L"WifiWfdResolutionHeight",
                                       L"IsLoggerRunning",
                                       L"AutoConnect",
                                       L"CheckReceiveNotice",
                                       L"UseFaultcast",
                                       L"Language"};
  EXPECT_EQ(want, NameSet(kKey));
  EXPECT_EQ((std::set<std::wstring>{L"MidClick", L"RightClick"}), NameSet(kKms));

  struct {
    const wchar_t* name;
    DWORD number;
  } numbers[] = {{L"UseCallForwarding", 1},  {L"VolumeBoostingEnable", 1}, {L"NotifyUpdate", 1},
                 {L"CheckSound", 1},         {L"ShowNoticePopupCount", 0}, {L"AutoConnect", 1},
                 {L"CheckReceiveNotice", 1}, {L"UseFaultcast", 1},         {L"LogLevel", 0}};
  for (const auto& n : numbers) EXPECT_EQ(n.number, AsDword(Read(HKEY_CURRENT_USER, kKey, n.name))) << n.name;
  EXPECT_EQ(172u, AsDword(Read(HKEY_CURRENT_USER, kKms, L"MidClick")));
  EXPECT_EQ(158u, AsDword(Read(HKEY_CURRENT_USER, kKms, L"RightClick")));
  struct {
    const wchar_t* name;
    const wchar_t* text;
  } texts[] = {{L"WifiWfdResolutionWidth", L"1920"},
               {L"WifiWfdResolutionHeight", L"1080"},
               {L"InstallPath", L"/opt/kelda/MorvaneKelda"},
               {L"Version", L"2.1.0.7"},
               {L"HiddenNumber", L"3"},
               {L"Language", L"de-DE"}};
  for (const auto& t : texts) EXPECT_EQ(t.text, AsText(Read(HKEY_CURRENT_USER, kKey, t.name))) << t.name;
  EXPECT_EQ(CString(L"2.1.0.7"), EnvironVar::GetMorvaneKeldaVersion());
}

TEST(EnvironVarStoreTest, MirrorFollowsTheMachineAndFillLeavesTheUsersValues) {
  EnvironVar::CreateSettingRegistryKey();
  PutDword(HKEY_CURRENT_USER, kKey, L"LogLevel", 0);
  PutDword(HKEY_CURRENT_USER, kKey, L"CheckSound", 0);
  PutDword(HKEY_CURRENT_USER, kKey, L"NotifyUpdate", 0xFFFFFFFF);
  PutText(HKEY_CURRENT_USER, kKey, L"Language", L"ko-KR");
  PutText(HKEY_CURRENT_USER, kKey, L"Version", L"1.0");
  PutDword(HKEY_LOCAL_MACHINE, kMachine, L"LogLevel", 2);
  PutText(HKEY_LOCAL_MACHINE, kMachine, L"Language", L"en-US");
  EnvironVar::CopySettingsFromLocalMachineToCurrentUser();
  EnvironVar::CopyDefaultSettingsFromLocalMachineToCurrentUser();

  EXPECT_EQ(2u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"LogLevel")));
  EXPECT_EQ(2, corvex::LogThreshold());  // the logger re-read its settings after the copy
  EXPECT_EQ(0u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"CheckSound")));
  EXPECT_EQ(1u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"NotifyUpdate")));
  EXPECT_EQ(L"ko-KR", AsText(Read(HKEY_CURRENT_USER, kKey, L"Language")));
  EXPECT_EQ(L"1.0", AsText(Read(HKEY_CURRENT_USER, kKey, L"Version")));  // the machine has none

  PutDword(HKEY_LOCAL_MACHINE, kMachine, L"LogLevel", 0);
  EnvironVar::CopySettingsFromLocalMachineToCurrentUser();
  EXPECT_EQ(0, corvex::LogThreshold());
}

TEST(EnvironVarStoreTest, ShapesInDepth) {
  EnvironVar::CreateSettingRegistryKey();
  // Plain number under a missing key: default, nothing stored.
  EXPECT_EQ(7u, GetNumber(L"NoSuchSubKey", L"X", 7));
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda\\NoSuchSubKey", L"X").found);

  // Flags.
  PutDword(HKEY_CURRENT_USER, kKey, L"Two", 2);
  EXPECT_EQ(0, GetFlagEqualsOne(nullptr, L"Two", 0));
  EXPECT_EQ(1, GetFlagNonZero(nullptr, L"Two", 0));
  SetFlag(nullptr, L"Flag", 42);
  EXPECT_EQ(1u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"Flag")));

  // On/off: missing means "not set yet", and the built-in answer is stored as 1 or 2.
  struct {
    bool present;
    DWORD stored;
    bool builtIn;
    int answer;
    DWORD after;
  } onOff[] = {{false, 0, true, 1, 1}, {false, 0, false, 0, 2}, {true, 0, true, 1, 1},
               {true, 1, false, 1, 1}, {true, 2, true, 0, 2},   {true, 9, true, 0, 9}};
  for (const auto& c : onOff) {
    DeleteValue(HKEY_CURRENT_USER, kKey, L"OnOff");
    if (c.present) PutDword(HKEY_CURRENT_USER, kKey, L"OnOff", c.stored);
    EXPECT_EQ(c.answer, GetOnOff(nullptr, L"OnOff", c.builtIn)) << c.stored;
    EXPECT_EQ(c.after, AsDword(Read(HKEY_CURRENT_USER, kKey, L"OnOff"))) << c.stored;
  }

  // Self-storing threshold: missing stores the built-in value; a stored 0 stays 0.
  EXPECT_EQ(30u, GetSelfStoring(nullptr, L"Threshold", 30));
  EXPECT_EQ(30u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"Threshold")));
  PutDword(HKEY_CURRENT_USER, kKey, L"Threshold", 0);
  EXPECT_EQ(0u, GetSelfStoring(nullptr, L"Threshold", 30));

  // Text: 129 characters fit into 260 bytes; a longer stored text reads as empty and stays.
  const std::wstring fits(129, L'a'), tooLong(130, L'b');
  SetText(nullptr, L"Fits", CString(fits));
  EXPECT_EQ(CString(fits), GetText(nullptr, L"Fits", 260));
  SetText(nullptr, L"Long", CString(tooLong));
  EXPECT_EQ(CString(), GetText(nullptr, L"Long", 260));
  EXPECT_EQ(tooLong, AsText(Read(HKEY_CURRENT_USER, kKey, L"Long")));
  EXPECT_EQ(CString(), GetText(nullptr, L"Fresh", 260));
  EXPECT_EQ(260u, Read(HKEY_CURRENT_USER, kKey, L"Fresh").bytes.size());
}

TEST(EnvironVarStoreTest, ReportDumpTurnsValuesIntoText) {
  EnvironVar::CreateSettingRegistryKey();
  PutDword(HKEY_CURRENT_USER, kKey, L"Five", 5);
  PutText(HKEY_CURRENT_USER, kKey, L"Name", L"kelda");
  HKEY k = CreateKey(HKEY_CURRENT_USER, kKey);
  const uint64_t q = 123;
  win::RegSetValueExW(k, L"Wide", 0, win::REG_QWORD, reinterpret_cast<const BYTE*>(&q), 8);
  win::RegCloseKey(k);
  CStringArray names;
  DWORD types[8] = {};
  EnvironVar::ReadMorvaneKeldaRegistry(&names, types);
  ASSERT_EQ(3, names.GetSize());
  EXPECT_EQ(CString(L"5"), EnvironVar::GetValuebyItem(names[0], types[0]));
  EXPECT_EQ(CString(L"kelda"), EnvironVar::GetValuebyItem(names[1], types[1]));
  EXPECT_EQ(CString(), EnvironVar::GetValuebyItem(names[2], types[2]));
}

TEST(EnvironVarStoreTest, AnotherProcessSeesAWriteAtOnce) {
  EnvironVar::CreateSettingRegistryKey();
  SetNumber(nullptr, L"IsAppExiting", 1);
  EXPECT_EQ("1", Probe({"get-number", "IsAppExiting", "0"}));
  Probe({"set-number", "IsAppExiting", "0"});
  EXPECT_EQ(0u, GetNumber(nullptr, L"IsAppExiting", 9));
  EXPECT_EQ("4", Probe({"get-number", "Missing", "4"}));
  EXPECT_EQ(4u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"Missing")));  // written back by the other process
}

}  // namespace
