#include "app/link/FileService.h"

#include <string>

#include "app/link/WPDHelper.h"

using namespace win;

CFileService::~CFileService() { _storageList.clear(); }

CMTPFileService::CMTPFileService(VexaDevice* owner, IPortableDevice* device)
    : CFileService(owner), _device(device) {}

CMTPFileService::~CMTPFileService() {
  DeleteStorages();
  _wpdHelper.reset();
}

void CMTPFileService::DeleteStorages() {
  for (CStorageInfo* storage : _storageList) delete storage;
  _storageList.clear();
}

int CMTPFileService::Initialize() {
  _wpdHelper = std::make_unique<CWPDHelper>(_device);
  DeleteStorages();
  if (!_device) return 0;
  IPortableDeviceContent* content = nullptr;
  IEnumPortableDeviceObjectIDs* objects = nullptr;
  HRESULT hr = _device->Content(&content);
  if (SUCCEEDED(hr)) hr = content->EnumObjects(0, WPD_DEVICE_OBJECT_ID, nullptr, &objects);
  if (content) content->Release();
  if (FAILED(hr)) return 0;
  std::wstring id;
  ULONG fetched = 0;
  while (objects->Next(1, &id, &fetched) == S_OK && fetched == 1) {
    const CString objectId = id.c_str();
    CString name;
    _wpdHelper->GetStringProperty(WPD_OBJECT_NAME, objectId, name);
    int32_t kind;
    if (objectId.CompareNoCase(L"s20002") == 0 || name.CompareNoCase(L"CARD") == 0)
      kind = STORAGE_KIND_CARD;
    else if (objectId.CompareNoCase(L"s10001") == 0 || name.CompareNoCase(L"PHONE") == 0)
      kind = STORAGE_KIND_PHONE;
    else
      continue;
    ULONGLONG capacity = 0, freeSpace = 0;
    if (FAILED(_wpdHelper->GetStorageMemoryInfo(objectId, capacity, freeSpace))) continue;
    auto* storage = new CStorageInfo;
    storage->_objectId = objectId;
    storage->_name = name;
    storage->_capacity = capacity;
    storage->_freeSpace = freeSpace;
    storage->_kind = kind;
    _storageList.push_back(storage);
  }
  objects->Release();
  return 1;
}
