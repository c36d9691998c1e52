// Opens the portable device that argv[1] names and writes to the file argv[2], one line each,
// the objects below the device object with their name, capacity and free space (libmtp says
// what it finds on the standard output):
//   open 0x<HRESULT>
//   <object id> <GetValues HRESULT> "<name>" <capacity> <free space>
// Run by the tests under umockdev, where the device is a made-up phone.
#include <cstdio>

#include "platform/text/Convert.h"
#include "platform/wpd/PortableDevice.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 2;
  win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED);
  win::IPortableDevice* device = nullptr;
  win::CreatePortableDevice(&device);
  const std::wstring id = win::Utf8ToWide(argv[1]);
  win::HRESULT hr = device->Open(id.c_str(), nullptr);
  std::fprintf(out, "open 0x%08x\n", unsigned(hr));
  if (hr == win::S_OK) {
    win::IPortableDeviceContent* content = nullptr;
    win::IEnumPortableDeviceObjectIDs* objects = nullptr;
    win::IPortableDeviceProperties* properties = nullptr;
    win::IPortableDeviceKeyCollection* keys = nullptr;
    device->Content(&content);
    content->Properties(&properties);
    win::CreatePortableDeviceKeyCollection(&keys);
    keys->Add(win::WPD_OBJECT_NAME);
    keys->Add(win::WPD_STORAGE_CAPACITY);
    keys->Add(win::WPD_STORAGE_FREE_SPACE_IN_BYTES);
    hr = content->EnumObjects(0, win::WPD_DEVICE_OBJECT_ID, nullptr, &objects);
    if (hr != win::S_OK) std::fprintf(out, "enum 0x%08x\n", unsigned(hr));
    std::wstring object;
    win::ULONG fetched = 0;
    while (objects && objects->Next(1, &object, &fetched) == win::S_OK) {
      win::IPortableDeviceValues* values = nullptr;
      hr = properties->GetValues(object.c_str(), keys, &values);
      std::wstring name;
      win::ULONGLONG capacity = 0, free = 0;
      if (values) {
        values->GetStringValue(win::WPD_OBJECT_NAME, &name);
        values->GetUnsignedLargeIntegerValue(win::WPD_STORAGE_CAPACITY, &capacity);
        values->GetUnsignedLargeIntegerValue(win::WPD_STORAGE_FREE_SPACE_IN_BYTES, &free);
        values->Release();
      }
      std::fprintf(out, "%s 0x%08x \"%s\" %llu %llu\n", win::WideToUtf8(object).c_str(), unsigned(hr),
                   win::WideToUtf8(name).c_str(), (unsigned long long)capacity, (unsigned long long)free);
    }
    if (objects) objects->Release();
    keys->Release();
    properties->Release();
    content->Release();
    device->Close();
  }
  device->Release();
  win::CoUninitialize();
  return std::fclose(out) == 0 ? 0 : 2;
}
