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

namespace {

using namespace win;

// A device with a small tree: s10001 holds DCIM (with Camera and a.jpg in it) and notes.txt.
class PortableDeviceTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<wpd::test::FixedSource>();
    source->storages = {{0x00010001, "Phone", 1000, 400}, {0x00020002, "Card", 2000, 100}};
    source->deviceInfo = {"Kelda Test", "Test Phone", "R5CT0000001", "1.0", "My phone", "example.com: 1.0; "};
    source->objects = {
        {0x10, 0x00010001, 0, "DCIM", true, 0},
        {0x11, 0x00010001, 0x10, "Camera", true, 0},
        {0x12, 0x00010001, 0x10, "a.jpg", false, 1234},
        {0x13, 0x00010001, 0, "notes.txt", false, 5},
    };
    wpd::test::SetSource(source);
    ASSERT_EQ(S_OK, CreatePortableDevice(&device));
    ASSERT_EQ(S_OK, device->Open(L"USB\\VID_04E8&PID_6860", nullptr));
    ASSERT_EQ(S_OK, device->Content(&content));
  }
  void TearDown() override {
    content->Release();
    device->Release();
    wpd::test::SetSource(nullptr);
  }

  std::vector<std::wstring> Children(const wchar_t* parent) {
    IEnumPortableDeviceObjectIDs* ids = nullptr;
    const HRESULT hr = content->EnumObjects(0, parent, nullptr, &ids);
    if (hr != S_OK) return {L"failed " + std::to_wstring(hr)};
    std::vector<std::wstring> out(10);
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, ids->Next(10, out.data(), &fetched));
    out.resize(fetched);
    ids->Release();
    return out;
  }

  // The command's results, or null when SendCommand itself failed (its code in sent).
  IPortableDeviceValues* Send(IPortableDeviceValues* parameters, HRESULT* commandResult, HRESULT* sent = nullptr) {
    IPortableDeviceValues* results = nullptr;
    const HRESULT hr = device->SendCommand(0, parameters, &results);
    if (sent) *sent = hr;
    if (results) EXPECT_EQ(S_OK, results->GetErrorValue(WPD_PROPERTY_COMMON_HRESULT, commandResult));
    return results;
  }

  IPortableDeviceValues* Command(REFPROPERTYKEY command) {
    IPortableDeviceValues* v = nullptr;
    CreatePortableDeviceValues(&v);
    v->SetGuidValue(WPD_PROPERTY_COMMON_COMMAND_CATEGORY, command.fmtid);
    v->SetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, command.pid);
    return v;
  }

  std::shared_ptr<wpd::test::FixedSource> source;
  IPortableDevice* device = nullptr;
  IPortableDeviceContent* content = nullptr;
};

TEST_F(PortableDeviceTreeTest, ValuesAndCollections) {
  IPortableDeviceValues* v = nullptr;
  ASSERT_EQ(S_OK, CreatePortableDeviceValues(&v));
  IPortableDevicePropVariantCollection* c = nullptr;
  ASSERT_EQ(S_OK, CreatePortableDevicePropVariantCollection(&c));
  PROPVARIANT text;
  text.vt = VT_LPWSTR;
  text.text = L"o12";
  PROPVARIANT number;
  number.vt = VT_UI4;
  number.ulVal = 7;
  PROPVARIANT other;
  other.vt = 8;
  EXPECT_EQ(S_OK, c->Add(&text));
  EXPECT_EQ(S_OK, c->Add(&number));
  EXPECT_EQ(E_INVALIDARG, c->Add(&other));

  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(S_OK, v->SetStringValue(WPD_OBJECT_NAME, L"first"));
  EXPECT_EQ(S_OK, v->SetStringValue(WPD_OBJECT_NAME, L"second"));  // replaces
  EXPECT_EQ(S_OK, v->SetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, 18));
  EXPECT_EQ(S_OK, v->SetUnsignedLargeIntegerValue(WPD_OBJECT_SIZE, 1ull << 40));
  EXPECT_EQ(S_OK, v->SetErrorValue(WPD_PROPERTY_COMMON_HRESULT, E_NOTIMPL));
  EXPECT_EQ(S_OK, v->SetGuidValue(WPD_OBJECT_CONTENT_TYPE, WPD_CONTENT_TYPE_FOLDER));
  EXPECT_EQ(S_OK, v->SetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, bytes, 3));
  EXPECT_EQ(S_OK, v->SetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, c));
  c->Release();  // the values hold their own reference
  DWORD count = 0;
  EXPECT_EQ(S_OK, v->GetCount(&count));
  EXPECT_EQ(7u, count);

  std::wstring s;
  ULONG u = 0;
  ULONGLONG l = 0;
  HRESULT e = 0;
  GUID g{};
  std::vector<uint8_t> b;
  EXPECT_EQ(S_OK, v->GetStringValue(WPD_OBJECT_NAME, &s));
  EXPECT_EQ(L"second", s);
  EXPECT_EQ(S_OK, v->GetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, &u));
  EXPECT_EQ(18u, u);
  EXPECT_EQ(S_OK, v->GetUnsignedLargeIntegerValue(WPD_OBJECT_SIZE, &l));
  EXPECT_EQ(1ull << 40, l);
  EXPECT_EQ(S_OK, v->GetErrorValue(WPD_PROPERTY_COMMON_HRESULT, &e));
  EXPECT_EQ(E_NOTIMPL, e);
  EXPECT_EQ(S_OK, v->GetGuidValue(WPD_OBJECT_CONTENT_TYPE, &g));
  EXPECT_TRUE(IsEqualGUID(WPD_CONTENT_TYPE_FOLDER, g));
  EXPECT_EQ(S_OK, v->GetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, &b));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), b);
  // Each value is read only as its own type.
  EXPECT_EQ(DISP_E_TYPEMISMATCH, v->GetUnsignedLargeIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, &l));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, v->GetUnsignedIntegerValue(WPD_PROPERTY_COMMON_HRESULT, &u));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), v->GetStringValue(WPD_OBJECT_PARENT_ID, &s));

  IPortableDevicePropVariantCollection* held = nullptr;
  ASSERT_EQ(S_OK, v->GetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, &held));
  PROPVARIANT got;
  EXPECT_EQ(S_OK, held->GetAt(0, &got));
  EXPECT_EQ(VT_LPWSTR, got.vt);
  EXPECT_EQ(L"o12", got.text);
  EXPECT_EQ(S_OK, held->GetAt(1, &got));
  EXPECT_EQ(7u, got.ulVal);
  EXPECT_EQ(E_INVALIDARG, held->GetAt(2, &got));
  held->Release();
  EXPECT_EQ(S_OK, v->Clear());
  EXPECT_EQ(S_OK, v->GetCount(&count));
  EXPECT_EQ(0u, count);
  v->Release();
}

TEST_F(PortableDeviceTreeTest, TheTreeAndItsProperties) {
  EXPECT_EQ((std::vector<std::wstring>{L"o10", L"o13"}), Children(L"s10001"));
  EXPECT_EQ((std::vector<std::wstring>{L"o11", L"o12"}), Children(L"o10"));
  EXPECT_TRUE(Children(L"o11").empty());
  EXPECT_TRUE(Children(L"o13").empty());  // a file has nothing below it
  EXPECT_TRUE(Children(L"s20002").empty());
  const std::wstring notFound = L"failed " + std::to_wstring(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  for (const wchar_t* id : {L"o99", L"o010", L"O10", L"x10"}) EXPECT_EQ(std::vector<std::wstring>{notFound}, Children(id)) << id;

  IPortableDeviceProperties* properties = nullptr;
  IPortableDeviceKeyCollection* keys = nullptr;
  ASSERT_EQ(S_OK, content->Properties(&properties));
  CreatePortableDeviceKeyCollection(&keys);
  for (const PROPERTYKEY& k : {WPD_OBJECT_NAME, WPD_OBJECT_ORIGINAL_FILE_NAME, WPD_OBJECT_PARENT_ID,
                               WPD_OBJECT_CONTENT_TYPE, WPD_OBJECT_SIZE})
    keys->Add(k);
  struct Case {
    const wchar_t* object;
    HRESULT result;
    const wchar_t* name;
    const wchar_t* parent;
    GUID type;
    ULONGLONG size;
  } cases[] = {
      {L"o12", S_OK, L"a.jpg", L"o10", WPD_CONTENT_TYPE_GENERIC_FILE, 1234},
      {L"o13", S_OK, L"notes.txt", L"s10001", WPD_CONTENT_TYPE_GENERIC_FILE, 5},
      {L"o11", S_FALSE, L"Camera", L"o10", WPD_CONTENT_TYPE_FOLDER, 0},  // a folder has no size
      {L"s10001", S_FALSE, L"Phone", L"", WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT, 0},
  };
  for (const auto& c : cases) {
    IPortableDeviceValues* values = nullptr;
    EXPECT_EQ(c.result, properties->GetValues(c.object, keys, &values)) << c.object;
    ASSERT_NE(nullptr, values);
    std::wstring name, original, parent;
    GUID type{};
    ULONGLONG size = 0;
    values->GetStringValue(WPD_OBJECT_NAME, &name);
    values->GetStringValue(WPD_OBJECT_ORIGINAL_FILE_NAME, &original);
    values->GetStringValue(WPD_OBJECT_PARENT_ID, &parent);
    values->GetGuidValue(WPD_OBJECT_CONTENT_TYPE, &type);
    values->GetUnsignedLargeIntegerValue(WPD_OBJECT_SIZE, &size);
    EXPECT_EQ(c.name, name) << c.object;
    if (c.object[0] == L'o') EXPECT_EQ(c.name, original) << c.object;
    EXPECT_EQ(c.parent, parent) << c.object;
    EXPECT_TRUE(IsEqualGUID(c.type, type)) << c.object;
    EXPECT_EQ(c.size, size) << c.object;
    values->Release();
  }

  // The device object: what DeviceInfo tells.
  keys->Clear();
  for (const PROPERTYKEY& k : {WPD_DEVICE_SERIAL_NUMBER, WPD_DEVICE_MODEL, WPD_DEVICE_FRIENDLY_NAME,
                               WPD_DEVICE_MANUFACTURER, WPD_DEVICE_FIRMWARE_VERSION})
    keys->Add(k);
  IPortableDeviceValues* values = nullptr;
  ASSERT_EQ(S_OK, properties->GetValues(WPD_DEVICE_OBJECT_ID, keys, &values));
  std::wstring text;
  values->GetStringValue(WPD_DEVICE_SERIAL_NUMBER, &text);
  EXPECT_EQ(L"R5CT0000001", text);
  values->GetStringValue(WPD_DEVICE_MODEL, &text);
  EXPECT_EQ(L"Test Phone", text);
  values->GetStringValue(WPD_DEVICE_FRIENDLY_NAME, &text);
  EXPECT_EQ(L"My phone", text);
  values->Release();
  source->deviceInfo.friendlyName.reset();
  EXPECT_EQ(S_FALSE, properties->GetValues(WPD_DEVICE_OBJECT_ID, keys, &values));
  values->Release();
  source->answers = false;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), properties->GetValues(L"o12", keys, &values));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED), properties->GetValues(WPD_DEVICE_OBJECT_ID, keys, &values));
  keys->Release();
  properties->Release();
}

TEST_F(PortableDeviceTreeTest, FoldersAreCreatedInStoragesAndFolders) {
  auto folder = [&](const wchar_t* parent, const wchar_t* name, const GUID& type, std::wstring* id) {
    IPortableDeviceValues* v = nullptr;
    CreatePortableDeviceValues(&v);
    if (parent) v->SetStringValue(WPD_OBJECT_PARENT_ID, parent);
    if (name) v->SetStringValue(WPD_OBJECT_ORIGINAL_FILE_NAME, name);
    v->SetGuidValue(WPD_OBJECT_CONTENT_TYPE, type);
    const HRESULT hr = content->CreateObjectWithPropertiesOnly(v, id);
    v->Release();
    return hr;
  };
  std::wstring id;
  ASSERT_EQ(S_OK, folder(L"s20002", L"Kelda", WPD_CONTENT_TYPE_FOLDER, &id));
  EXPECT_EQ(L"o1000", id);
  ASSERT_EQ(S_OK, folder(L"o1000", L"Received", WPD_CONTENT_TYPE_FOLDER, &id));
  EXPECT_EQ(L"o1001", id);
  EXPECT_EQ(std::vector<std::wstring>{L"o1000"}, Children(L"s20002"));
  EXPECT_EQ(std::vector<std::wstring>{L"o1001"}, Children(L"o1000"));
  ASSERT_EQ(2u, source->objects.size() - 4);
  EXPECT_EQ(0x00020002u, source->objects.back().storageId);
  EXPECT_EQ(0x1000u, source->objects.back().parent);
  EXPECT_EQ("Received", source->objects.back().name);

  const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  struct Case {
    const wchar_t* parent;
    const wchar_t* name;
    GUID type;
    HRESULT result;
  } cases[] = {
      {L"o13", L"x", WPD_CONTENT_TYPE_FOLDER, notFound},  // in a file
      {L"o99", L"x", WPD_CONTENT_TYPE_FOLDER, notFound},
      {L"DEVICE", L"x", WPD_CONTENT_TYPE_FOLDER, notFound},
      {nullptr, L"x", WPD_CONTENT_TYPE_FOLDER, E_INVALIDARG},
      {L"s10001", nullptr, WPD_CONTENT_TYPE_FOLDER, E_INVALIDARG},
      {L"s10001", L"", WPD_CONTENT_TYPE_FOLDER, E_INVALIDARG},
      {L"s10001", L"x.txt", WPD_CONTENT_TYPE_GENERIC_FILE, E_NOTIMPL},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, folder(c.parent, c.name, c.type, nullptr)) << c.parent;
  source->refuseWith = wpd::kMtpStoreReadOnly;
  EXPECT_EQ(E_ACCESSDENIED, folder(L"s10001", L"x", WPD_CONTENT_TYPE_FOLDER, nullptr));
  source->refuseWith = wpd::kMtpDeviceBusy;
  EXPECT_EQ(E_WPD_DEVICE_BUSY, folder(L"s10001", L"x", WPD_CONTENT_TYPE_FOLDER, nullptr));
  EXPECT_EQ(6u, source->objects.size());
}

TEST_F(PortableDeviceTreeTest, DeleteObjectsCommand) {
  auto remove = [&](std::vector<const wchar_t*> ids, DWORD options, std::vector<HRESULT>* each) {
    IPortableDeviceValues* v = Command(WPD_COMMAND_OBJECT_MANAGEMENT_DELETE_OBJECTS);
    IPortableDevicePropVariantCollection* c = nullptr;
    CreatePortableDevicePropVariantCollection(&c);
    for (const wchar_t* id : ids) {
      PROPVARIANT p;
      p.vt = VT_LPWSTR;
      p.text = id;
      c->Add(&p);
    }
    v->SetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_OBJECT_MANAGEMENT_OBJECT_IDS, c);
    v->SetUnsignedIntegerValue(WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_OPTIONS, options);
    c->Release();
    HRESULT result = 1;
    IPortableDeviceValues* results = Send(v, &result);
    v->Release();
    if (!results) return E_FAIL;
    IPortableDevicePropVariantCollection* r = nullptr;
    EXPECT_EQ(S_OK, results->GetIPortableDevicePropVariantCollectionValue(
                        WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_RESULTS, &r));
    DWORD count = 0;
    r->GetCount(&count);
    each->clear();
    for (DWORD i = 0; i < count; ++i) {
      PROPVARIANT p;
      r->GetAt(i, &p);
      EXPECT_EQ(VT_ERROR, p.vt);
      each->push_back(p.scode);
    }
    r->Release();
    results->Release();
    return result;
  };
  const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  const HRESULT notSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  std::vector<HRESULT> each;
  // A folder with something in it stays without recursion; storages and the device never go.
  EXPECT_EQ(E_WPD_FOLDER_NOT_EMPTY,
            remove({L"o10", L"s10001", L"DEVICE", L"o99", L"bad"}, PORTABLE_DEVICE_DELETE_NO_RECURSION, &each));
  EXPECT_EQ((std::vector<HRESULT>{E_WPD_FOLDER_NOT_EMPTY, notSupported, notSupported, notFound, notFound}), each);
  EXPECT_TRUE(source->deleted.empty());
  EXPECT_EQ(S_OK, remove({L"o13", L"o11"}, PORTABLE_DEVICE_DELETE_NO_RECURSION, &each));
  EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK}), each);
  EXPECT_EQ(S_OK, remove({L"o10"}, PORTABLE_DEVICE_DELETE_WITH_RECURSION, &each));
  EXPECT_TRUE(source->objects.empty());
  EXPECT_EQ((std::vector<uint32_t>{0x13, 0x11, 0x10}), source->deleted);
  source->objects = {{0x20, 0x00010001, 0, "locked.txt", false, 1}};
  source->refuseWith = wpd::kMtpAccessDenied;
  EXPECT_EQ(E_ACCESSDENIED, remove({L"o20"}, PORTABLE_DEVICE_DELETE_WITH_RECURSION, &each));
}

TEST_F(PortableDeviceTreeTest, VendorOperationWithDataToWrite) {
  HRESULT result = 1;
  IPortableDeviceValues* v = Command(WPD_COMMAND_MTP_EXT_GET_VENDOR_EXTENSION_DESCRIPTION);
  IPortableDeviceValues* results = Send(v, &result);
  ASSERT_NE(nullptr, results);
  EXPECT_EQ(S_OK, result);
  std::wstring description;
  EXPECT_EQ(S_OK, results->GetStringValue(WPD_PROPERTY_MTP_EXT_VENDOR_EXTENSION_DESCRIPTION, &description));
  EXPECT_EQ(L"example.com: 1.0; ", description);
  results->Release();
  v->Release();

  source->respond = [](const wpd::MtpOperation& op) {
    return wpd::MtpResponse{wpd::kMtpOk, {op.params.empty() ? 0u : op.params[0] + 40, 9}};
  };
  // Begin: the code, the parameters and the size.
  v = Command(WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE);
  IPortableDevicePropVariantCollection* params = nullptr;
  CreatePortableDevicePropVariantCollection(&params);
  PROPVARIANT two;
  two.vt = VT_UI4;
  two.ulVal = 2;
  params->Add(&two);
  v->SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_OPERATION_CODE, 0x9503);
  v->SetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, params);
  v->SetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, 6);
  results = Send(v, &result);
  ASSERT_EQ(S_OK, result);
  std::wstring context;
  ASSERT_EQ(S_OK, results->GetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, &context));
  results->Release();
  v->Release();
  params->Release();

  // Data: never more than the size announced.
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto write = [&](DWORD count) {
    IPortableDeviceValues* w = Command(WPD_COMMAND_MTP_EXT_WRITE_DATA);
    w->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
    w->SetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE, count);
    w->SetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, data, count);
    HRESULT hr = 1;
    IPortableDeviceValues* r = Send(w, &hr);
    ULONGLONG written = 99;
    if (hr == S_OK) EXPECT_EQ(S_OK, r->GetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN, &written));
    r->Release();
    w->Release();
    return written;
  };
  EXPECT_EQ(4u, write(4));
  EXPECT_EQ(2u, write(8));
  EXPECT_TRUE(source->operations.empty()) << "the operation runs as the transfer ends";

  auto end = [&](HRESULT* hr) {
    IPortableDeviceValues* e = Command(WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER);
    e->SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
    IPortableDeviceValues* r = Send(e, hr);
    e->Release();
    return r;
  };
  results = end(&result);
  ASSERT_EQ(S_OK, result);
  ULONG code = 0;
  EXPECT_EQ(S_OK, results->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, &code));
  EXPECT_EQ(wpd::kMtpOk, code);
  IPortableDevicePropVariantCollection* response = nullptr;
  ASSERT_EQ(S_OK, results->GetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_RESPONSE_PARAMS, &response));
  DWORD count = 0;
  response->GetCount(&count);
  ASSERT_EQ(2u, count);
  PROPVARIANT first;
  response->GetAt(0, &first);
  EXPECT_EQ(42u, first.ulVal);
  response->Release();
  results->Release();
  ASSERT_EQ(1u, source->operations.size());
  EXPECT_EQ(0x9503, source->operations[0].code);
  EXPECT_EQ(std::vector<uint32_t>{2}, source->operations[0].params);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 1, 2}), source->operations[0].data);

  // A context serves one transfer.
  results = end(&result);
  EXPECT_EQ(E_INVALIDARG, result);
  results->Release();

  // Commands that are not known, not named, or sent to a device that is not open.
  v = Command({WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 99});
  results = Send(v, &result);
  EXPECT_EQ(E_NOTIMPL, result);
  results->Release();
  v->Release();
  IPortableDeviceValues* empty = nullptr;
  CreatePortableDeviceValues(&empty);
  HRESULT sent = 0;
  EXPECT_EQ(nullptr, Send(empty, &result, &sent));
  EXPECT_EQ(E_INVALIDARG, sent);
  empty->Release();
  IPortableDevice* closed = nullptr;
  CreatePortableDevice(&closed);
  v = Command(WPD_COMMAND_MTP_EXT_GET_VENDOR_EXTENSION_DESCRIPTION);
  results = reinterpret_cast<IPortableDeviceValues*>(1);
  EXPECT_EQ(E_WPD_DEVICE_NOT_OPEN, closed->SendCommand(0, v, &results));
  EXPECT_EQ(nullptr, results);
  v->Release();
  closed->Release();
}

}  // namespace
