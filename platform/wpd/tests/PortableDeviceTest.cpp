// The portable-device objects over a source that the test fills in: which ids open a device,
// the storage objects and their values, the values that could not be read, and a device that
// stops answering or is closed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/wpd/PortableDevice.h"

namespace {

using namespace win;

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
constexpr HRESULT kNotConnected = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

class PortableDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<wpd::test::FixedSource>();
    source->storages = {{0x00010001, "Phone", 1000, 400}, {0xABCDEF01, std::nullopt, 2000, std::nullopt}};
    wpd::test::SetSource(source);
    ASSERT_EQ(S_OK, CreatePortableDevice(&device));
  }
  void TearDown() override {
    if (device) device->Release();
    wpd::test::SetSource(nullptr);
  }

  // The ids below the object, or the failure's code as text.
  std::vector<std::wstring> Children(IPortableDeviceContent* content, const wchar_t* parent) {
    IEnumPortableDeviceObjectIDs* ids = nullptr;
    const HRESULT hr = content->EnumObjects(0, parent, nullptr, &ids);
    if (hr != S_OK) return {L"failed " + std::to_wstring(hr)};
    std::vector<std::wstring> out;
    std::wstring batch[2];
    ULONG fetched = 0;
    HRESULT next = S_OK;
    while (next == S_OK) {
      next = ids->Next(2, batch, &fetched);
      out.insert(out.end(), batch, batch + fetched);
    }
    EXPECT_EQ(S_FALSE, next);
    ids->Release();
    return out;
  }

  std::shared_ptr<wpd::test::FixedSource> source;
  IPortableDevice* device = nullptr;
};

TEST_F(PortableDeviceTest, TheIdsThatOpenTheDevice) {
  struct Case {
    const wchar_t* id;
    HRESULT result;
  } cases[] = {
      {L"USB\\VID_04E8&PID_6860\\RF8N30ABCDE", S_OK},
      {L"usb\\vid_04e8&pid_6860\\5&2d1c&0&1", S_OK},
      {L"\\\\?\\USB#VID_04E8&PID_6860&MI_01#1-4#CONN2", S_OK},
      {L"USB\\VID_04E8&PID_6861", kNotFound},
      {L"USB\\VID_04E8", E_INVALIDARG},
      {L"USB\\VID_&PID_6860", E_INVALIDARG},
      {L"", E_INVALIDARG},
  };
  for (const auto& c : cases) {
    IPortableDevice* d = nullptr;
    ASSERT_EQ(S_OK, CreatePortableDevice(&d));
    EXPECT_EQ(c.result, d->Open(c.id, nullptr)) << c.id;
    d->Release();
  }
  EXPECT_EQ(3, source->opens);

  IPortableDeviceContent* content = nullptr;
  EXPECT_EQ(E_WPD_DEVICE_NOT_OPEN, device->Content(&content));
  EXPECT_EQ(nullptr, content);
  EXPECT_EQ(E_WPD_DEVICE_NOT_OPEN, device->Close());
  ASSERT_EQ(S_OK, device->Open(L"USB\\VID_04E8&PID_6860", nullptr));
  EXPECT_EQ(E_WPD_DEVICE_ALREADY_OPENED, device->Open(L"USB\\VID_04E8&PID_6860", nullptr));
  source->answers = false;
  IPortableDevice* silent = nullptr;
  CreatePortableDevice(&silent);
  EXPECT_EQ(kNotFound, silent->Open(L"USB\\VID_04E8&PID_6860", nullptr));
  silent->Release();
}

TEST_F(PortableDeviceTest, StorageObjectsAndTheirValues) {
  ASSERT_EQ(S_OK, device->Open(L"USB\\VID_04E8&PID_6860", nullptr));
  IPortableDeviceContent* content = nullptr;
  ASSERT_EQ(S_OK, device->Content(&content));
  EXPECT_EQ((std::vector<std::wstring>{L"s10001", L"sabcdef01"}), Children(content, WPD_DEVICE_OBJECT_ID));
  EXPECT_TRUE(Children(content, L"s10001").empty());
  EXPECT_EQ(std::vector<std::wstring>{L"failed " + std::to_wstring(kNotFound)}, Children(content, L"S10001"));

  IPortableDeviceProperties* properties = nullptr;
  IPortableDeviceKeyCollection* keys = nullptr;
  ASSERT_EQ(S_OK, content->Properties(&properties));
  ASSERT_EQ(S_OK, CreatePortableDeviceKeyCollection(&keys));
  for (const PROPERTYKEY& k : {WPD_OBJECT_NAME, WPD_STORAGE_CAPACITY, WPD_STORAGE_FREE_SPACE_IN_BYTES})
    keys->Add(k);

  struct Case {
    const wchar_t* object;
    HRESULT result;
    HRESULT nameRead;
    const wchar_t* name;
    HRESULT capacityRead;
    ULONGLONG capacity;
    HRESULT freeRead;
    ULONGLONG free;
  } cases[] = {
      {L"s10001", S_OK, S_OK, L"Phone", S_OK, 1000, S_OK, 400},
      // The name and the free space could not be read: what could is there.
      {L"sabcdef01", S_FALSE, kNotFound, L"unchanged", S_OK, 2000, kNotFound, 7},
      // The device object has none of these properties.
      {WPD_DEVICE_OBJECT_ID, S_FALSE, kNotFound, L"unchanged", kNotFound, 7, kNotFound, 7},
  };
  for (const auto& c : cases) {
    IPortableDeviceValues* values = nullptr;
    EXPECT_EQ(c.result, properties->GetValues(c.object, keys, &values)) << c.object;
    ASSERT_NE(nullptr, values);
    std::wstring name = L"unchanged";
    ULONGLONG capacity = 7, free = 7;
    EXPECT_EQ(c.nameRead, values->GetStringValue(WPD_OBJECT_NAME, &name)) << c.object;
    EXPECT_EQ(c.capacityRead, values->GetUnsignedLargeIntegerValue(WPD_STORAGE_CAPACITY, &capacity))
        << c.object;
    EXPECT_EQ(c.freeRead, values->GetUnsignedLargeIntegerValue(WPD_STORAGE_FREE_SPACE_IN_BYTES, &free))
        << c.object;
    EXPECT_EQ(c.name, name) << c.object;
    EXPECT_EQ(c.capacity, capacity) << c.object;
    EXPECT_EQ(c.free, free) << c.object;
    values->Release();
  }

  // A value is read as what it is; the ids are the device's own spelling only.
  IPortableDeviceValues* values = nullptr;
  ASSERT_EQ(S_OK, properties->GetValues(L"s10001", keys, &values));
  std::wstring text;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, values->GetStringValue(WPD_STORAGE_CAPACITY, &text));
  ULONGLONG number = 0;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, values->GetUnsignedLargeIntegerValue(WPD_OBJECT_NAME, &number));
  values->Release();
  for (const wchar_t* other : {L"s10002", L"S10001", L"s00010001", L""}) {
    values = reinterpret_cast<IPortableDeviceValues*>(1);
    EXPECT_EQ(kNotFound, properties->GetValues(other, keys, &values)) << other;
    EXPECT_EQ(nullptr, values);
  }

  // Every read asks the device anew.
  source->storages[0].freeSpaceInBytes = 300;
  ASSERT_EQ(S_OK, properties->GetValues(L"s10001", keys, &values));
  EXPECT_EQ(S_OK, values->GetUnsignedLargeIntegerValue(WPD_STORAGE_FREE_SPACE_IN_BYTES, &number));
  EXPECT_EQ(300u, number);
  values->Release();

  keys->Release();
  properties->Release();
  content->Release();
}

TEST_F(PortableDeviceTest, ADeviceThatStopsAnsweringOrIsClosed) {
  ASSERT_EQ(S_OK, device->Open(L"USB\\VID_04E8&PID_6860", nullptr));
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceProperties* properties = nullptr;
  IPortableDeviceKeyCollection* keys = nullptr;
  ASSERT_EQ(S_OK, device->Content(&content));
  ASSERT_EQ(S_OK, content->Properties(&properties));
  ASSERT_EQ(S_OK, CreatePortableDeviceKeyCollection(&keys));
  keys->Add(WPD_STORAGE_CAPACITY);
  IPortableDeviceValues* values = nullptr;

  source->answers = false;
  EXPECT_EQ(kNotConnected, properties->GetValues(L"s10001", keys, &values));
  EXPECT_EQ(std::vector<std::wstring>{L"failed " + std::to_wstring(kNotConnected)},
            Children(content, WPD_DEVICE_OBJECT_ID));
  source->answers = true;
  ASSERT_EQ(S_OK, properties->GetValues(L"s10001", keys, &values));
  values->Release();

  // The objects given out outlive the session, which they no longer reach.
  ASSERT_EQ(S_OK, device->Close());
  const int reads = source->reads;
  EXPECT_EQ(kNotConnected, properties->GetValues(L"s10001", keys, &values));
  EXPECT_EQ(reads, source->reads);
  IPortableDeviceContent* none = nullptr;
  EXPECT_EQ(E_WPD_DEVICE_NOT_OPEN, device->Content(&none));
  EXPECT_EQ(nullptr, none);
  device->Release();
  device = nullptr;
  EXPECT_EQ(std::vector<std::wstring>{L"failed " + std::to_wstring(kNotConnected)},
            Children(content, WPD_DEVICE_OBJECT_ID));
  EXPECT_EQ(kNotConnected, properties->GetValues(L"s10001", keys, &values));

  PROPERTYKEY key{};
  DWORD count = 0;
  EXPECT_EQ(S_OK, keys->GetCount(&count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(S_OK, keys->GetAt(0, &key));
  EXPECT_TRUE(key == WPD_STORAGE_CAPACITY);
  EXPECT_EQ(E_INVALIDARG, keys->GetAt(1, &key));
  keys->Release();
  properties->Release();
  content->Release();
}

}  // namespace
