#include "corvex/RegistryManager.h"

#include <gtest/gtest.h>

#include "CorvexTestSupport.h"
#include "platform/text/DebugOutput.h"

using namespace corvex_test;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const wchar_t* const kKey = L"Software\\Morvane\\Morvane Kelda";

class RegistryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { win::RegCloseKey(CreateKey(HKEY_CURRENT_USER, kKey)); }
};

TEST_F(RegistryManagerTest, MissingValueWritesTheBufferBackByItsSize) {
  DWORD number = 77;
  EXPECT_EQ(0u, RegistryManager::GetValue(kKey, L"Num", &number, 4, 0, 1, 0));
  RawValue v = Read(HKEY_CURRENT_USER, kKey, L"Num");
  EXPECT_EQ(win::REG_DWORD, v.type);
  EXPECT_EQ(77u, AsDword(v));
  number = 0;
  EXPECT_EQ(4u, RegistryManager::GetValue(kKey, L"Num", &number, 4, 0, 1, 0));
  EXPECT_EQ(77u, number);

  char text[520] = {};
  EXPECT_EQ(0u, RegistryManager::GetValue(kKey, L"Path", text, sizeof(text), 0, 1, 0));
  v = Read(HKEY_CURRENT_USER, kKey, L"Path");
  EXPECT_EQ(win::REG_SZ, v.type);
  EXPECT_EQ(520u, v.bytes.size());
  EXPECT_EQ(std::wstring(), AsText(v));

  DWORD untouched = 5;
  EXPECT_EQ(0u, RegistryManager::GetValue(kKey, L"NoWrite", &untouched, 4, 1, 1, 0));
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, kKey, L"NoWrite").found);
}

TEST_F(RegistryManagerTest, MissingKeyNeverWritesBack) {
  DWORD number = 3;
  EXPECT_EQ(0u, RegistryManager::GetValue(L"Software\\Other", L"X", &number, 4, 0, 1, 0));
  EXPECT_EQ(3u, number);
  EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, L"Software\\Other").empty());
  EXPECT_EQ(0u, RegistryManager::SetValue(L"Software\\Other", L"X", &number, 4, win::REG_DWORD));
}

// Windows' own keys are read, never given a value by a read: a default written there would
// change the desktop's settings (an empty Progid undoes the user's default browser).
TEST_F(RegistryManagerTest, KeysThatAreNotTheProductsOwnGetNoWriteBack) {
  struct {
    const wchar_t* key;
    bool writesBack;
  } cases[] = {
      {L"Control Panel\\Desktop", false},
      {L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice", false},
      {L"Software\\Morvane", false},
      {L"Software\\Morvane\\Morvane Kelda Extra", false},
      {L"Software\\Morvane\\Morvane Kelda", true},
      {L"SOFTWARE\\MORVANE\\morvane kelda\\KMS", true},
  };
  for (const auto& c : cases) {
    win::RegCloseKey(CreateKey(HKEY_CURRENT_USER, c.key));
    DWORD number = 5000;
    EXPECT_EQ(0u, RegistryManager::GetValue(c.key, L"LowLevelHooksTimeout", &number, 4, 0, 1, 0));
    EXPECT_EQ(5000u, number);
    wchar_t text[260] = {};
    EXPECT_EQ(0u, RegistryManager::GetValue(c.key, L"Progid", text, sizeof(text), 0, 1, 0));
    const std::string key = win::WideToUtf8(c.key);
    EXPECT_EQ(c.writesBack, Read(HKEY_CURRENT_USER, c.key, L"LowLevelHooksTimeout").found) << key;
    EXPECT_EQ(c.writesBack, Read(HKEY_CURRENT_USER, c.key, L"Progid").found) << key;
  }
}

TEST_F(RegistryManagerTest, FlagsChooseTheHive) {
  PutDword(HKEY_CURRENT_USER, kKey, L"Which", 1);
  PutDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvane\\Morvane Kelda", L"Which", 2);
  struct {
    int currentUser, machine;
    DWORD want;
  } cases[] = {{1, 0, 1}, {1, 1, 2}, {0, 0, 2}, {0, 1, 2}, {5, 0, 1}};
  for (const auto& c : cases) {
    DWORD v = 0;
    EXPECT_EQ(4u, RegistryManager::GetValue(L"Software\\Morvane\\Morvane Kelda", L"Which", &v, 4, 1,
                                            c.currentUser, c.machine));
    EXPECT_EQ(c.want, v) << c.currentUser << "," << c.machine;
  }
  // A value the machine key lacks is written back to the current user's key.
  DWORD def = 9;
  EXPECT_EQ(0u,
            RegistryManager::GetValue(L"SOFTWARE\\Morvane\\Morvane Kelda", L"MachineOnly", &def, 4, 0, 0, 1));
  EXPECT_EQ(9u, AsDword(Read(HKEY_CURRENT_USER, kKey, L"MachineOnly")));
  EXPECT_FALSE(
      Read(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Morvane\\Morvane Kelda", L"MachineOnly").found);
}

TEST_F(RegistryManagerTest, TooLargeValuesAndForeignTypesReadAsBytes) {
  PutText(HKEY_CURRENT_USER, kKey, L"Long", L"abcdef");
  DWORD small = 42;
  EXPECT_EQ(0u, RegistryManager::GetValue(kKey, L"Long", &small, 4, 0, 1, 0));
  EXPECT_EQ(42u, small);
  EXPECT_EQ(L"abcdef", AsText(Read(HKEY_CURRENT_USER, kKey, L"Long")));  // left as it was

  HKEY k = CreateKey(HKEY_CURRENT_USER, kKey);
  const char two[4] = {'A', 0, 'B', 0};
  win::RegSetValueExW(k, L"Two", 0, win::REG_SZ, reinterpret_cast<const BYTE*>(two), 4);
  win::RegCloseKey(k);
  DWORD asNumber = 0;
  EXPECT_EQ(4u, RegistryManager::GetValue(kKey, L"Two", &asNumber, 4, 0, 1, 0));
  EXPECT_EQ(0x00420041u, asNumber);
}

TEST_F(RegistryManagerTest, SetValueStoresUtf16TextWithItsTerminator) {
  EXPECT_EQ(16u, RegistryManager::SetValue(kKey, L"Lang", CString(L"ko-KR\U0001F600")));
  RawValue v = Read(HKEY_CURRENT_USER, kKey, L"Lang");
  EXPECT_EQ(win::REG_SZ, v.type);
  EXPECT_EQ(16u, v.bytes.size());  // 7 UTF-16 units and the terminator
  EXPECT_EQ(L"ko-KR\U0001F600", AsText(v));
}

TEST_F(RegistryManagerTest, GetValuesListsTrimmedNamesAndTypes) {
  const wchar_t* sub = L"Software\\Morvane\\Morvane Kelda\\AllowedDeviceList";
  PutText(HKEY_CURRENT_USER, sub, L" PhoneA ", L"x");
  PutDword(HKEY_CURRENT_USER, sub, L"PhoneB", 1);
  PutText(HKEY_CURRENT_USER, sub, L"PhoneC", L"y");
  CStringArray names;
  names.Add(L"kept");
  DWORD types[3] = {};
  EXPECT_EQ(3u, RegistryManager::GetValues(sub, &names, types));
  ASSERT_EQ(4, names.GetSize());
  EXPECT_EQ(CString(L"PhoneA"), names[1]);
  EXPECT_EQ(CString(L"PhoneC"), names[3]);
  EXPECT_EQ(win::REG_DWORD, types[1]);

  CStringArray none;
  EXPECT_EQ(0u, RegistryManager::GetValues(L"Software\\Missing", &none));
  EXPECT_EQ(0, none.GetSize());
}

TEST_F(RegistryManagerTest, DeleteAllSubKeysKeepsTheKeyAndCreateKeyChangesNothing) {
  const wchar_t* top = L"Software\\Morvane\\Morvane Kelda\\KMS";
  PutDword(HKEY_CURRENT_USER, top, L"MidClick", 172);
  win::RegCloseKey(CreateKey(HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda\\KMS\\Deep"));
  RegistryManager::CreateKey(top);
  EXPECT_EQ(172u, AsDword(Read(HKEY_CURRENT_USER, top, L"MidClick")));
  RegistryManager::DeleteAllSubKeys(top);
  HKEY k = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegOpenKeyExW(HKEY_CURRENT_USER, top, 0, win::KEY_READ, &k));
  DWORD subKeys = 1, values = 1;
  win::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                        nullptr, nullptr);
  win::RegCloseKey(k);
  EXPECT_EQ(0u, subKeys);
  EXPECT_EQ(0u, values);
  RegistryManager::DeleteValue(top, L"Nothing");  // missing value: nothing happens
}

}  // namespace
