// Opens the portable device that argv[1] names and writes to the file argv[2], one line each,
// the objects below the device object with their name, capacity and free space (libmtp says
// what it finds on the standard output):
//   open 0x<HRESULT>
//   <object id> <GetValues HRESULT> "<name>" <capacity> <free space>
// With a third argument "tree" it goes on with the device object and the objects:
//   device "<serial>" "<model>"
//   description 0x<command HRESULT> "<vendor extension description>"
//   <object id> <parent id> folder|file "<name>"     (every object, depth first)
//   create 0x<HRESULT> <new id>                      (folder "Kelda" in the first folder)
//   delete 0x<command HRESULT>                       (that first folder, with recursion)
//   after <object id> ...                            (the first storage's objects then)
// Run by the tests under umockdev, where the device is a made-up phone.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/Convert.h"
#include "platform/wpd/PortableDevice.h"

namespace {

std::string Utf8(const std::wstring& text) { return win::WideToUtf8(text); }

std::wstring Text(win::IPortableDeviceProperties* properties, const std::wstring& object, win::REFPROPERTYKEY key) {
  win::IPortableDeviceKeyCollection* keys = nullptr;
  win::CreatePortableDeviceKeyCollection(&keys);
  keys->Add(key);
  win::IPortableDeviceValues* values = nullptr;
  std::wstring text;
  if (win::SUCCEEDED(properties->GetValues(object.c_str(), keys, &values))) {
    values->GetStringValue(key, &text);
    values->Release();
  }
  keys->Release();
  return text;
}

std::vector<std::wstring> Children(win::IPortableDeviceContent* content, const std::wstring& parent) {
  std::vector<std::wstring> out;
  win::IEnumPortableDeviceObjectIDs* ids = nullptr;
  if (content->EnumObjects(0, parent.c_str(), nullptr, &ids) != win::S_OK) return out;
  std::wstring id;
  win::ULONG fetched = 0;
  while (ids->Next(1, &id, &fetched) == win::S_OK) out.push_back(id);
  ids->Release();
  return out;
}

// Every object below parent, depth first; the first folder into firstFolder.
void Walk(FILE* out, win::IPortableDeviceContent* content, win::IPortableDeviceProperties* properties,
          const std::wstring& parent, std::wstring& firstFolder) {
  for (const std::wstring& id : Children(content, parent)) {
    win::IPortableDeviceKeyCollection* keys = nullptr;
    win::CreatePortableDeviceKeyCollection(&keys);
    keys->Add(win::WPD_OBJECT_CONTENT_TYPE);
    win::IPortableDeviceValues* values = nullptr;
    win::GUID type{};
    if (win::SUCCEEDED(properties->GetValues(id.c_str(), keys, &values))) {
      values->GetGuidValue(win::WPD_OBJECT_CONTENT_TYPE, &type);
      values->Release();
    }
    keys->Release();
    const bool folder = win::IsEqualGUID(type, win::WPD_CONTENT_TYPE_FOLDER);
    std::fprintf(out, "%s %s %s \"%s\"\n", Utf8(id).c_str(), Utf8(Text(properties, id, win::WPD_OBJECT_PARENT_ID)).c_str(),
                 folder ? "folder" : "file", Utf8(Text(properties, id, win::WPD_OBJECT_ORIGINAL_FILE_NAME)).c_str());
    if (folder) {
      if (firstFolder.empty()) firstFolder = id;
      Walk(out, content, properties, id, firstFolder);
    }
  }
}

win::IPortableDeviceValues* Command(win::REFPROPERTYKEY command) {
  win::IPortableDeviceValues* values = nullptr;
  win::CreatePortableDeviceValues(&values);
  values->SetGuidValue(win::WPD_PROPERTY_COMMON_COMMAND_CATEGORY, command.fmtid);
  values->SetUnsignedIntegerValue(win::WPD_PROPERTY_COMMON_COMMAND_ID, command.pid);
  return values;
}

// The command's own HRESULT, or the send's failure.
win::HRESULT Send(win::IPortableDevice* device, win::IPortableDeviceValues* parameters, std::wstring* text,
                  win::REFPROPERTYKEY key) {
  win::IPortableDeviceValues* results = nullptr;
  win::HRESULT hr = device->SendCommand(0, parameters, &results);
  if (hr == win::S_OK) {
    results->GetErrorValue(win::WPD_PROPERTY_COMMON_HRESULT, &hr);
    if (text) results->GetStringValue(key, text);
    results->Release();
  }
  parameters->Release();
  return hr;
}

void Tree(FILE* out, win::IPortableDevice* device, win::IPortableDeviceContent* content,
          win::IPortableDeviceProperties* properties) {
  std::fprintf(out, "device \"%s\" \"%s\"\n", Utf8(Text(properties, win::WPD_DEVICE_OBJECT_ID, win::WPD_DEVICE_SERIAL_NUMBER)).c_str(),
               Utf8(Text(properties, win::WPD_DEVICE_OBJECT_ID, win::WPD_DEVICE_MODEL)).c_str());
  std::wstring description;
  win::HRESULT hr = Send(device, Command(win::WPD_COMMAND_MTP_EXT_GET_VENDOR_EXTENSION_DESCRIPTION), &description,
                         win::WPD_PROPERTY_MTP_EXT_VENDOR_EXTENSION_DESCRIPTION);
  std::fprintf(out, "description 0x%08x \"%s\"\n", unsigned(hr), Utf8(description).c_str());
  const std::vector<std::wstring> storages = Children(content, win::WPD_DEVICE_OBJECT_ID);
  if (storages.empty()) return;
  std::wstring firstFolder;
  Walk(out, content, properties, storages[0], firstFolder);
  if (firstFolder.empty()) return;

  win::IPortableDeviceValues* folder = nullptr;
  win::CreatePortableDeviceValues(&folder);
  folder->SetStringValue(win::WPD_OBJECT_PARENT_ID, firstFolder.c_str());
  folder->SetStringValue(win::WPD_OBJECT_NAME, L"Kelda");
  folder->SetGuidValue(win::WPD_OBJECT_CONTENT_TYPE, win::WPD_CONTENT_TYPE_FOLDER);
  std::wstring created;
  hr = content->CreateObjectWithPropertiesOnly(folder, &created);
  folder->Release();
  std::fprintf(out, "create 0x%08x %s\n", unsigned(hr), Utf8(created).c_str());

  win::IPortableDeviceValues* remove = Command(win::WPD_COMMAND_OBJECT_MANAGEMENT_DELETE_OBJECTS);
  win::IPortableDevicePropVariantCollection* ids = nullptr;
  win::CreatePortableDevicePropVariantCollection(&ids);
  win::PROPVARIANT id;
  id.vt = win::VT_LPWSTR;
  id.text = firstFolder;
  ids->Add(&id);
  remove->SetIPortableDevicePropVariantCollectionValue(win::WPD_PROPERTY_OBJECT_MANAGEMENT_OBJECT_IDS, ids);
  remove->SetUnsignedIntegerValue(win::WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_OPTIONS,
                                  win::PORTABLE_DEVICE_DELETE_WITH_RECURSION);
  ids->Release();
  std::fprintf(out, "delete 0x%08x\n", unsigned(Send(device, remove, nullptr, win::WPD_OBJECT_NAME)));
  std::fprintf(out, "after");
  for (const std::wstring& left : Children(content, storages[0])) std::fprintf(out, " %s", Utf8(left).c_str());
  std::fprintf(out, "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const bool tree = argc == 4 && std::strcmp(argv[3], "tree") == 0;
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
    if (tree) Tree(out, device, content, properties);
    keys->Release();
    properties->Release();
    content->Release();
    device->Close();
  }
  device->Release();
  win::CoUninitialize();
  return std::fclose(out) == 0 ? 0 : 2;
}
