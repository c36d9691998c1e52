#include "app/link/WPDHelper.h"

#include <cstdint>
#include <string>

#include "app/link/MTPObjectPathCache.h"
#include "corvex/Log.h"

using namespace win;

CWPDHelper::~CWPDHelper() {
  ReleaseAndClear(_capacityKeys);
  ReleaseAndClear(_properties);
}

HRESULT CWPDHelper::ReadValues(const CString& objectId, REFPROPERTYKEY key, IPortableDeviceValues** values) {
  *values = nullptr;
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceProperties* properties = nullptr;
  IPortableDeviceKeyCollection* keys = nullptr;
  HRESULT hr = _device->Content(&content);
  if (!FAILED(hr)) hr = content->Properties(&properties);
  if (!FAILED(hr)) hr = CreatePortableDeviceKeyCollection(&keys);
  if (!FAILED(hr)) hr = keys->Add(key);
  if (!FAILED(hr)) hr = properties->GetValues(objectId, keys, values);
  ReleaseAndClear(keys);
  ReleaseAndClear(properties);
  ReleaseAndClear(content);
  return hr;
}

HRESULT CWPDHelper::GetStringProperty(REFPROPERTYKEY key, const CString& objectId, CString& text) {
  if (!_device) return E_FAIL;
  IPortableDeviceValues* values = nullptr;
  HRESULT hr = ReadValues(objectId, key, &values);
  if (hr == S_OK) {
    std::wstring value;
    hr = values->GetStringValue(key, &value);
    text = value.c_str();
  }
  ReleaseAndClear(values);
  return hr;
}

HRESULT CWPDHelper::GetStorageMemoryInfo(const CString& objectId, ULONGLONG& capacity, ULONGLONG& freeSpace) {
  static const wchar_t* const kFn = L"CWPDHelper::GetStorageMemoryInfo";
  capacity = 0;
  freeSpace = 0;
  if (objectId.IsEmpty() || !_device) return E_FAIL;
  HRESULT hr = S_OK;
  if (!_properties) {
    IPortableDeviceContent* content = nullptr;
    hr = _device->Content(&content);
    if (!FAILED(hr)) hr = content->Properties(&_properties);
    if (!FAILED(hr)) hr = CreatePortableDeviceKeyCollection(&_capacityKeys);
    if (!FAILED(hr)) hr = _capacityKeys->Add(WPD_STORAGE_CAPACITY);
    if (!FAILED(hr)) hr = _capacityKeys->Add(WPD_STORAGE_FREE_SPACE_IN_BYTES);
    ReleaseAndClear(content);
    if (FAILED(hr)) {
      // Held only together, so that the next query sets both up again.
      ReleaseAndClear(_capacityKeys);
      ReleaseAndClear(_properties);
      return hr;
    }
  }
  IPortableDeviceValues* values = nullptr;
  hr = _properties->GetValues(objectId, _capacityKeys, &values);
  if (FAILED(hr)) return hr;
  hr = values->GetUnsignedLargeIntegerValue(WPD_STORAGE_CAPACITY, &capacity);
  if (FAILED(hr)) _Log(1, kFn, __LINE__, L"<WPDAgent> Get Capcity error 0x%x", unsigned(hr));
  hr = values->GetUnsignedLargeIntegerValue(WPD_STORAGE_FREE_SPACE_IN_BYTES, &freeSpace);
  if (int64_t(freeSpace) < 0) freeSpace = 0;
  if (FAILED(hr)) _Log(1, kFn, __LINE__, L"<WPDAgent> Get Free Size error 0x%x", unsigned(hr));
  values->Release();
  return hr;
}

namespace {

bool IsFolderType(const GUID& type) {
  return IsEqualGUID(type, WPD_CONTENT_TYPE_FOLDER) || IsEqualGUID(type, WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT);
}

// The names of a path, in order.
std::vector<CString> Names(const CString& path) {
  std::vector<CString> names;
  std::wstring name;
  for (const wchar_t* p = path.GetString();; ++p) {
    if (*p == L'\\' || *p == L'/' || *p == 0) {
      if (!name.empty()) names.push_back(name.c_str());
      name.clear();
      if (*p == 0) break;
    } else {
      name += *p;
    }
  }
  return names;
}

}  // namespace

bool CWPDHelper::IsFolder(const CString& objectId) {
  if (!_device) return false;
  IPortableDeviceValues* values = nullptr;
  GUID type{};
  HRESULT hr = ReadValues(objectId, WPD_OBJECT_CONTENT_TYPE, &values);
  if (!FAILED(hr)) hr = values->GetGuidValue(WPD_OBJECT_CONTENT_TYPE, &type);
  ReleaseAndClear(values);
  return !FAILED(hr) && IsFolderType(type);
}

HRESULT CWPDHelper::ReadChildren(const CString& folderId, std::vector<Child>& out) {
  out.clear();
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceProperties* properties = nullptr;
  IPortableDeviceKeyCollection* keys = nullptr;
  IEnumPortableDeviceObjectIDs* objects = nullptr;
  HRESULT hr = _device->Content(&content);
  if (!FAILED(hr)) hr = content->Properties(&properties);
  if (!FAILED(hr)) hr = CreatePortableDeviceKeyCollection(&keys);
  if (!FAILED(hr)) hr = keys->Add(WPD_OBJECT_ORIGINAL_FILE_NAME);
  if (!FAILED(hr)) hr = keys->Add(WPD_OBJECT_NAME);
  if (!FAILED(hr)) hr = keys->Add(WPD_OBJECT_CONTENT_TYPE);
  if (!FAILED(hr)) hr = content->EnumObjects(0, folderId, nullptr, &objects);
  std::wstring batch[16];
  ULONG fetched = 0;
  HRESULT next = S_OK;
  while (!FAILED(hr) && next == S_OK) {
    next = objects->Next(16, batch, &fetched);
    if (FAILED(next)) hr = next;
    for (ULONG i = 0; i < fetched && !FAILED(hr); ++i) {
      IPortableDeviceValues* values = nullptr;
      // An object that went since the listing is passed over.
      if (FAILED(properties->GetValues(batch[i].c_str(), keys, &values))) continue;
      std::wstring name;
      GUID type{};
      if (FAILED(values->GetStringValue(WPD_OBJECT_ORIGINAL_FILE_NAME, &name)))
        values->GetStringValue(WPD_OBJECT_NAME, &name);
      values->GetGuidValue(WPD_OBJECT_CONTENT_TYPE, &type);
      values->Release();
      out.push_back(Child{batch[i].c_str(), name.c_str(), IsFolderType(type)});
    }
  }
  ReleaseAndClear(objects);
  ReleaseAndClear(keys);
  ReleaseAndClear(properties);
  ReleaseAndClear(content);
  return hr;
}

HRESULT CWPDHelper::NewFolder(const CString& parentId, const CString& name, CString& objectId) {
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceValues* values = nullptr;
  std::wstring created;
  HRESULT hr = _device->Content(&content);
  if (!FAILED(hr)) hr = CreatePortableDeviceValues(&values);
  if (!FAILED(hr)) hr = values->SetStringValue(WPD_OBJECT_PARENT_ID, parentId);
  if (!FAILED(hr)) hr = values->SetStringValue(WPD_OBJECT_NAME, name);
  if (!FAILED(hr)) hr = values->SetStringValue(WPD_OBJECT_ORIGINAL_FILE_NAME, name);
  if (!FAILED(hr)) hr = values->SetGuidValue(WPD_OBJECT_CONTENT_TYPE, WPD_CONTENT_TYPE_FOLDER);
  if (!FAILED(hr)) hr = content->CreateObjectWithPropertiesOnly(values, &created);
  if (!FAILED(hr)) objectId = created.c_str();
  ReleaseAndClear(values);
  ReleaseAndClear(content);
  return hr;
}

HRESULT CWPDHelper::GetObjectIdByPath(const CString& path, const CString& storageId, CString& objectId, BOOL create,
                                      CMTPObjectPathCache* cache) {
  static const wchar_t* const kFn = L"CWPDHelper::GetObjectIdByPath";
  if (!_device || storageId.IsEmpty()) return E_FAIL;
  const std::vector<CString> names = Names(path);
  for (const CString& name : names)
    if (name == L"." || name == L"..") return E_INVALIDARG;
  const int32_t kind = cache ? cache->GetStorageKind(storageId) : -1;
  CString current = storageId;
  CString currentPath = L"\\";
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const CString childPath = CMTPObjectPathCache::JoinPath(currentPath, names[i]);
    CString found = kind >= 0 ? cache->GetObjectId(kind, childPath) : CString();
    bool folder = !found.IsEmpty() && cache->IsKnownFolder(found);
    if (found.IsEmpty()) {
      std::vector<Child> children;
      HRESULT hr = ReadChildren(current, children);
      if (FAILED(hr)) return hr;
      const Child* match = nullptr;
      for (const Child& c : children)
        if (c.name == names[i]) match = &c;
      for (const Child& c : children)
        if (!match && c.name.CompareNoCase(names[i]) == 0) match = &c;
      if (kind >= 0)
        for (const Child& c : children) cache->Record(c.id, CMTPObjectPathCache::JoinPath(currentPath, c.name), kind, c.folder);
      if (match) {
        found = match->id;
        folder = match->folder;
      } else if (create) {
        hr = NewFolder(current, names[i], found);
        if (FAILED(hr)) {
          _Log(3, kFn, __LINE__, L"Failed to create a folder, hr = 0x%lx", unsigned(hr));
          return hr;
        }
        folder = true;
        if (kind >= 0) cache->Record(found, childPath, kind, true);
      } else {
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
      }
    }
    if (!folder && !last) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (!folder && create) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    current = found;
    currentPath = childPath;
  }
  objectId = current;
  return S_OK;
}
