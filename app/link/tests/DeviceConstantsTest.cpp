// The link's process-wide objects: the private-log switch as the settings give it, and the
// events as the device code waits on them.
#include <gtest/gtest.h>

#include <set>

#include "app/link/DeviceConstants.h"
#include "corvex/RegistryManager.h"
#include "platform/registry/Registry.h"

namespace {

const wchar_t* const kKey = L"Software\\Morvane\\Morvane Kelda";

bool KeyExists() {
  HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return false;
  win::RegCloseKey(key);
  return true;
}

TEST(DeviceConstantsTest, SocketLibPrivateLogOnlyForExactlyTrue) {
  // The program starts without its settings key and reads the switch as clear.
  ASSERT_FALSE(KeyExists());
  EXPECT_FALSE(ReadSocketLibPrivateLog());
  EXPECT_FALSE(g_socketLibPrivateLog);

  RegistryManager::CreateKey(kKey);
  ASSERT_TRUE(KeyExists());
  EXPECT_FALSE(ReadSocketLibPrivateLog()) << "no value";
  struct Case {
    const wchar_t* value;
    bool on;
  } cases[] = {
      {L"TRUE", true}, {L"true", false}, {L"True", false}, {L"TRUE ", false}, {L"1", false}, {L"", false},
  };
  for (const Case& c : cases) {
    RegistryManager::SetValue(kKey, L"IsLoggerRunning", CString(c.value));
    EXPECT_EQ(c.on, ReadSocketLibPrivateLog()) << '"' << win::WideToUtf8(c.value) << '"';
  }
}

TEST(DeviceConstantsTest, EventsAreDistinctAutoResetAndStartClear) {
  const HANDLE events[] = {g_deviceListEvent, g_mainControlEvent, g_authenticationEvent, g_authMessageEvent};
  EXPECT_EQ(4u, std::set<HANDLE>(std::begin(events), std::end(events)).size());
  for (HANDLE e : events) {
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(win::WAIT_TIMEOUT, win::WaitForSingleObject(e, 0));
    ASSERT_TRUE(win::SetEvent(e));
    EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(e, 0));
    EXPECT_EQ(win::WAIT_TIMEOUT, win::WaitForSingleObject(e, 0)) << "one wait takes the signal";
  }
}

}  // namespace
