#include "app/link/WPDHelper.h"

#include <cstdint>
#include <string>

#include "corvex/Log.h"

using namespace win;

namespace {

template <typename T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

CWPDHelper::~CWPDHelper() {
  ReleaseAndClear(_capacityKeys);
  ReleaseAndClear(_properties);
}

HRESULT CWPDHelper::GetStringProperty(REFPROPERTYKEY key, const CString& objectId, CString& text) {
  if (!_device) return E_FAIL;
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceProperties* properties = nullptr;
  IPortableDeviceKeyCollection* keys = nullptr;
  IPortableDeviceValues* values = nullptr;
  HRESULT hr = _device->Content(&content);
  if (!FAILED(hr)) hr = content->Properties(&properties);
  if (!FAILED(hr)) hr = CreatePortableDeviceKeyCollection(&keys);
  if (!FAILED(hr)) hr = keys->Add(key);
  if (!FAILED(hr)) {
    hr = properties->GetValues(objectId, keys, &values);
    if (hr == S_OK) {
      std::wstring value;
      hr = values->GetStringValue(key, &value);
      text = value.c_str();
    }
  }
  ReleaseAndClear(values);
  ReleaseAndClear(keys);
  ReleaseAndClear(properties);
  ReleaseAndClear(content);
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
