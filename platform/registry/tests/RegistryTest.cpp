#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"

using namespace win;

namespace {

HKEY Create(HKEY root, const wchar_t* path, REGSAM sam = KEY_ALL_ACCESS) {
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &k, nullptr));
  return k;
}

DWORD ReadDword(HKEY k, const wchar_t* name, LONG* rc = nullptr) {
  DWORD v = 0xABCD, size = 4;
  LONG r = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  if (rc) *rc = r;
  return v;
}

void WriteDword(HKEY k, const wchar_t* name, DWORD v) {
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
}

std::vector<std::wstring> ValueNames(HKEY k) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    DWORD chars = 64;
    if (RegEnumValueW(k, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

TEST(RegistryTest, KeysAndNamesIgnoreCaseButKeepIt) {
  HKEY k = Create(HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda");
  WriteDword(k, L"LogLevel", 2);
  RegCloseKey(k);

  HKEY again = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\morvane\\MORVANE KELDA", 0, KEY_READ, &again));
  EXPECT_EQ(2u, ReadDword(again, L"loglevel"));
  EXPECT_EQ(std::vector<std::wstring>{L"LogLevel"}, ValueNames(again));
  RegCloseKey(again);

  HKEY parent = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\MORVANE", 0, KEY_READ, &parent));
  wchar_t name[64];
  DWORD chars = 64;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(parent, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ(L"Morvane Kelda", name);
  RegCloseKey(parent);
}

TEST(RegistryTest, QueryReportsMissingSmallAndSizeOnly) {
  HKEY k = Create(HKEY_CURRENT_USER, L"Software\\Q");
  LONG rc;
  EXPECT_EQ(0xABCDu, ReadDword(k, L"Missing", &rc));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, rc);

  const std::string text = WideToUtf16LeBytes(L"hello", true);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                          DWORD(text.size())));
  DWORD size = 0, type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, L"Text", nullptr, &type, nullptr, &size));
  EXPECT_EQ(12u, size);
  EXPECT_EQ(REG_SZ, type);
  BYTE small[4] = {1, 2, 3, 4};
  size = 4;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(k, L"Text", nullptr, nullptr, small, &size));
  EXPECT_EQ(12u, size);
  EXPECT_EQ(1, small[0]);

  // A four-byte text read into a number delivers its two UTF-16 units as the bytes.
  const std::string two = WideToUtf16LeBytes(L"AB", false);
  RegSetValueExW(k, L"Two", 0, REG_SZ, reinterpret_cast<const BYTE*>(two.data()), 4);
  EXPECT_EQ(0x00420041u, ReadDword(k, L"Two"));

  // The unnamed default value is addressed by an empty name.
  WriteDword(k, L"", 9);
  EXPECT_EQ(9u, ReadDword(k, nullptr));
  RegCloseKey(k);
}

TEST(RegistryTest, ReadHandlesCannotWriteAndMissingKeysFail) {
  RegCloseKey(Create(HKEY_CURRENT_USER, L"Software\\RO"));
  HKEY ro = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\RO", 0, KEY_READ, &ro));
  DWORD v = 1;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(ro, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  RegCloseKey(ro);

  HKEY none = reinterpret_cast<HKEY>(uintptr_t(1));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Nope", 0, KEY_READ, &none));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(reinterpret_cast<HKEY>(uintptr_t(0x1234))));
}

TEST(RegistryTest, MachineSoftwareHasA32BitView) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvane\\Morvane Kelda");
  WriteDword(k, L"LogLevel", 3);
  RegCloseKey(k);

  HKEY wow = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Morvane\\Morvane Kelda",
                                         0, KEY_READ | KEY_WOW64_64KEY, &wow));
  EXPECT_EQ(3u, ReadDword(wow, L"LogLevel"));
  RegCloseKey(wow);

  HKEY native = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvane\\Morvane Kelda", 0,
                                                KEY_READ | KEY_WOW64_64KEY, &native));
  // A relative open from a 32-bit handle stays in the 32-bit view.
  HKEY soft = nullptr, rel = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &soft));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(soft, L"Morvane\\Morvane Kelda", 0, KEY_READ, &rel));
  EXPECT_EQ(3u, ReadDword(rel, L"LogLevel"));
  RegCloseKey(rel);
  RegCloseKey(soft);
}

TEST(RegistryTest, DeleteTreeEmptiesOrRemovesAndSparesLookAlikes) {
  HKEY root = Create(HKEY_CURRENT_USER, L"Software\\Tree");
  WriteDword(root, L"v", 1);
  RegCloseKey(Create(HKEY_CURRENT_USER, L"Software\\Tree\\A\\B"));
  HKEY look = Create(HKEY_CURRENT_USER, L"Software\\TreeB");  // shares the prefix, not the tree
  WriteDword(look, L"keep", 5);
  RegCloseKey(look);

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(root, nullptr));
  DWORD subKeys = 9, values = 9;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                            &values, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, subKeys);
  EXPECT_EQ(0u, values);
  RegCloseKey(root);

  HKEY still = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TreeB", 0, KEY_READ, &still));
  EXPECT_EQ(5u, ReadDword(still, L"keep"));
  RegCloseKey(still);

  RegCloseKey(Create(HKEY_CURRENT_USER, L"Software\\Tree\\C"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, L"Software"));  // has sub-keys
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tree"));
  HKEY gone = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tree", 0, KEY_READ, &gone));
}

TEST(RegistryTest, ValuesEnumerateInFirstWriteOrder) {
  HKEY k = Create(HKEY_CURRENT_USER, L"Software\\Order");
  WriteDword(k, L"b", 1);
  WriteDword(k, L"a", 2);
  WriteDword(k, L"c", 3);
  WriteDword(k, L"B", 4);  // an overwrite keeps place and first spelling
  EXPECT_EQ((std::vector<std::wstring>{L"b", L"a", L"c"}), ValueNames(k));
  EXPECT_EQ(4u, ReadDword(k, L"b"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, L"A"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(k, L"A"));
  EXPECT_EQ((std::vector<std::wstring>{L"b", L"c"}), ValueNames(k));

  wchar_t tiny[1];
  DWORD chars = 1;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(k, 0, tiny, &chars, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(k);
}

TEST(RegistryTest, ConcurrentWritersLoseNothing) {
  RegCloseKey(Create(HKEY_CURRENT_USER, L"Software\\Busy"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 40; ++i) {
        HKEY k = nullptr;
        // Every thread creates the same deep key and writes values of its own.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Busy\\Deep\\Er", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr) != ERROR_SUCCESS)
          continue;
        WriteDword(k, (L"t" + std::to_wstring(t) + L"_" + std::to_wstring(i)).c_str(), DWORD(i));
        RegCloseKey(k);
      }
    });
  }
  for (auto& th : threads) th.join();
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Busy\\Deep\\Er", 0, KEY_READ, &k));
  DWORD values = 0;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                   nullptr, nullptr);
  EXPECT_EQ(240u, values);
  RegCloseKey(k);
}

}  // namespace

namespace {

// Another connection (here: another thread) deletes and re-creates a key that this one has
// already found: reads through a fresh open must follow the key, not the old id.
TEST(RegistryTest, KeysChangedByAnotherConnectionAreFollowed) {
  HKEY k = Create(HKEY_CURRENT_USER, L"Software\\Moving");
  WriteDword(k, L"v", 1);
  RegCloseKey(k);
  HKEY first = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Moving", 0, KEY_READ, &first));
  RegCloseKey(first);

  std::thread([] {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Moving");
    HKEY again = Create(HKEY_CURRENT_USER, L"Software\\Moving");
    WriteDword(again, L"v", 2);
    RegCloseKey(again);
  }).join();
  HKEY second = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Moving", 0, KEY_READ, &second));
  EXPECT_EQ(2u, ReadDword(second, L"v"));
  RegCloseKey(second);

  std::thread([] { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Moving"); }).join();
  HKEY third = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Moving", 0, KEY_READ, &third);
  if (rc == ERROR_SUCCESS) {
    // Opened from what this connection remembered: the read finds the key gone.
    LONG qrc;
    ReadDword(third, L"v", &qrc);
    EXPECT_EQ(ERROR_KEY_DELETED, qrc);
    RegCloseKey(third);
  }
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Moving", 0, KEY_READ, &third));
}

// A key that another connection deleted leaves its row number free for the next key that is
// created; what this connection remembers of the old key must not lead it into the new one.
TEST(RegistryTest, ARememberedKeyNeverReadsTheKeyThatTookItsPlace) {
  HKEY k = Create(HKEY_CURRENT_USER, L"Software\\Gone");
  WriteDword(k, L"v", 1);
  RegCloseKey(k);
  HKEY held = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Gone", 0, KEY_ALL_ACCESS, &held));
  EXPECT_EQ(1u, ReadDword(held, L"v"));

  std::thread([] {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Gone");
    HKEY other = Create(HKEY_CURRENT_USER, L"Software\\Other");
    WriteDword(other, L"v", 7);
    RegCloseKey(other);
  }).join();

  LONG rc = ERROR_SUCCESS;
  EXPECT_NE(7u, ReadDword(held, L"v", &rc));
  EXPECT_EQ(ERROR_KEY_DELETED, rc);
  DWORD v = 9;
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(held, L"w", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  EXPECT_EQ(ERROR_KEY_DELETED, RegDeleteValueW(held, L"v"));
  RegCloseKey(held);

  HKEY again = nullptr;
  rc = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Gone", 0, KEY_READ, &again);
  if (rc == ERROR_SUCCESS) {
    ReadDword(again, L"v", &rc);
    EXPECT_EQ(ERROR_KEY_DELETED, rc);
    RegCloseKey(again);
  }
  HKEY other = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, KEY_READ, &other));
  EXPECT_EQ(7u, ReadDword(other, L"v"));
  EXPECT_EQ(std::vector<std::wstring>{L"v"}, ValueNames(other));
  RegCloseKey(other);
}

}  // namespace
