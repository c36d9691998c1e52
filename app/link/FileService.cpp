#include "app/link/FileService.h"

#include <cwctype>
#include <new>
#include <string>
#include <vector>

#include "app/link/DeviceConstants.h"
#include "app/link/WPDHelper.h"
#include "corvex/Log.h"

using namespace win;

namespace {

// True when ext (upper case, with its dot) is one of the ';'-ended list's extensions.
bool InList(const std::wstring& ext, const wchar_t* list) {
  std::wstring upperList = L";" + std::wstring(list);
  for (wchar_t& c : upperList) c = wchar_t(std::towupper(c));
  return upperList.find(L';' + ext + L';') != std::wstring::npos;
}

}  // namespace

MediaCategory GetMediaCategory(const CString& path) {
  const std::wstring text = path.GetString();
  const size_t dot = text.rfind(L'.');
  const size_t separator = text.find_last_of(L"\\/");
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return MEDIA_CATEGORY_OTHER;
  std::wstring ext = text.substr(dot);
  for (wchar_t& c : ext) c = wchar_t(std::towupper(c));
  if (InList(ext, g_imageExtensions)) return MEDIA_CATEGORY_IMAGE;
  if (InList(ext, g_videoExtensions)) return MEDIA_CATEGORY_VIDEO;
  if (InList(ext, g_musicExtensions)) return MEDIA_CATEGORY_MUSIC;
  return MEDIA_CATEGORY_OTHER;
}

void CTransferJob::ReportProgress(ULONGLONG done, ULONGLONG total, bool forced) {
  if (!_progressListener || total == 0) return;
  const int percent = int(done >= total ? 100 : done * 100 / total);
  if (!forced && percent <= _lastPercent) return;
  _lastPercent = percent;
  _progressListener->OnProgress(done, total);
}

CFileService::~CFileService() { _storageList.clear(); }

void CFileService::SetContentListener(int32_t category, CContentListener* listener) {
  if (listener)
    _contentListeners[category] = listener;
  else
    _contentListeners.erase(category);
}

CStorageInfo* CFileService::FindStorage(int32_t kind) const {
  for (CStorageInfo* storage : _storageList)
    if (storage->_kind == kind) return storage;
  return nullptr;
}

CMTPFileService::CMTPFileService(VexaDevice* owner, IPortableDevice* device)
    : CFileService(owner), _device(device) {}

CMTPFileService::~CMTPFileService() {
  _wpdHelper.reset();
  ClearStorageInfoList();
}

void CMTPFileService::ClearStorageInfoList() {
  for (CStorageInfo* storage : _storageList) delete storage;
  _storageList.clear();
}

int CMTPFileService::Initialize() {
  ClearStorageInfoList();
  // Object ids hold for one session with the phone: what was learnt before is stale.
  _objectPathCache.Clear();
  _wpdHelper = std::make_unique<CWPDHelper>(_device);
  if (!_device) return 0;
  return SetStorageInfoLists() ? 1 : 0;
}

bool CMTPFileService::SetStorageInfoLists() {
  static const wchar_t* const kFn = L"CMTPFileService::SetStorageInfoLists";
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceProperties* properties = nullptr;
  IEnumPortableDeviceObjectIDs* objects = nullptr;
  HRESULT hr = _device->Content(&content);
  if (FAILED(hr)) {
    _Log(3, kFn, __LINE__, L"Failed to get IPortableDeviceContent from IPortableDevice, hr = 0x%lx", unsigned(hr));
    return false;
  }
  hr = content->Properties(&properties);
  if (FAILED(hr)) {
    _Log(3, kFn, __LINE__, L"Failed to get IPortableDeviceProperties from IPortableDevic, hr = 0x%lx", unsigned(hr));
    content->Release();
    return false;
  }
  hr = content->EnumObjects(0, WPD_DEVICE_OBJECT_ID, nullptr, &objects);
  if (FAILED(hr)) {
    _Log(3, kFn, __LINE__, L"! Failed to get IEnumPortableDeviceObjectIDs from IPortableDeviceContent, hr = 0x%lx",
         unsigned(hr));
    properties->Release();
    content->Release();
    return false;
  }
  // One batch: a phone shows its storage and its card, far fewer than this.
  std::wstring ids[10];
  ULONG fetched = 0;
  objects->Next(10, ids, &fetched);
  for (ULONG i = 0; i < fetched; ++i) {
    const CString objectId = ids[i].c_str();
    CString name;
    hr = _wpdHelper->GetStringProperty(WPD_OBJECT_NAME, objectId, name);
    if (FAILED(hr)) {
      _Log(3, kFn, __LINE__, L"! Failed to get all properties for object, hr= 0x%lx\n", unsigned(hr));
      continue;
    }
    int32_t kind;
    if (objectId.CompareNoCase(L"s20002") == 0 || name.CompareNoCase(L"CARD") == 0)
      kind = STORAGE_KIND_CARD;
    else if (objectId.CompareNoCase(L"s10001") == 0 || name.CompareNoCase(L"PHONE") == 0)
      kind = STORAGE_KIND_PHONE;
    else
      continue;
    _objectPathCache.Record(objectId, L"\\", kind, true);
    ULONGLONG capacity = 0, freeSpace = 0;
    hr = _wpdHelper->GetStorageMemoryInfo(objectId, capacity, freeSpace);
    if (FAILED(hr)) {
      _Log(3, kFn, __LINE__, L"! Failed to get all properties for object, hr= 0x%lx\n", unsigned(hr));
      continue;
    }
    auto* storage = new CStorageInfo;
    storage->_objectId = objectId;
    storage->_name = name;
    storage->_capacity = capacity;
    storage->_freeSpace = freeSpace;
    storage->_kind = kind;
    _storageList.push_back(storage);
  }
  objects->Release();
  properties->Release();
  content->Release();
  return true;
}

int CMTPFileService::GetStorageMemoryInfo(int32_t kind, ULONGLONG* space, bool notify) {
  static const wchar_t* const kFn = L"CMTPFileService::GetStorageMemoryInfo";
  CStorageInfo* storage = FindStorage(kind);
  if (!storage) {
    _Log(3, kFn, __LINE__, L"pInfo N");
    return 0;
  }
  ULONGLONG capacity = 0, freeSpace = 0;
  if (_wpdHelper && SUCCEEDED(_wpdHelper->GetStorageMemoryInfo(storage->_objectId, capacity, freeSpace))) {
    storage->_capacity = capacity;
    storage->_freeSpace = freeSpace;
  }
  if (notify && _storageListener) {
    _storageListener->OnStorageSpace(kind, storage->_capacity, storage->_freeSpace);
    return 1;
  }
  if (space) {
    space[0] = storage->_capacity;
    space[1] = storage->_freeSpace;
  } else {
    _Log(3, kFn, __LINE__, L"storageInfo null");
  }
  return 1;
}

bool CMTPFileService::IsFolderObject(const CString& objectId) {
  if (_objectPathCache.IsKnownFolder(objectId)) return true;
  if (_objectPathCache.IsKnownFile(objectId)) return false;
  return _wpdHelper && _wpdHelper->IsFolder(objectId);
}

int32_t CMTPFileService::DeleteContentsFromDevice(int32_t kind, const CString& path, int32_t) {
  static const wchar_t* const kFn = L"CMTPFileService::DeleteContentsFromDevice";
  CStorageInfo* storage = FindStorage(kind);
  if (!storage || !_wpdHelper) {
    _Log(3, kFn, __LINE__, L"ERROR : GetStorageInfo == NULL");
    return FILE_SERVICE_FAILED;
  }
  CString objectId = _objectPathCache.GetObjectId(kind, path);
  if (objectId.IsEmpty()) {
    const HRESULT found = _wpdHelper->GetObjectIdByPath(path, storage->_objectId, objectId, FALSE, &_objectPathCache);
    if (FAILED(found)) {
      _Log(3 | LOG_PRIVATE, kFn, __LINE__, L"No object at %s, hr = 0x%lx", path.GetString(), unsigned(found));
      return FILE_SERVICE_FAILED;
    }
  }
  // The storage itself would take everything on it.
  if (objectId == storage->_objectId) {
    _Log(3, kFn, __LINE__, L"The root of a storage is not removed");
    return FILE_SERVICE_FAILED;
  }
  // Asked before the object goes: the phone cannot tell afterwards.
  const bool folder = IsFolderObject(objectId);

  IPortableDeviceValues* values = nullptr;
  IPortableDevicePropVariantCollection* ids = nullptr;
  IPortableDeviceValues* results = nullptr;
  HRESULT hr = CreatePortableDeviceValues(&values);
  if (SUCCEEDED(hr)) hr = CreatePortableDevicePropVariantCollection(&ids);
  if (SUCCEEDED(hr)) {
    values->SetGuidValue(WPD_PROPERTY_COMMON_COMMAND_CATEGORY, WPD_COMMAND_OBJECT_MANAGEMENT_DELETE_OBJECTS.fmtid);
    values->SetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, WPD_COMMAND_OBJECT_MANAGEMENT_DELETE_OBJECTS.pid);
    values->SetUnsignedIntegerValue(WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_OPTIONS, PORTABLE_DEVICE_DELETE_WITH_RECURSION);
    PROPVARIANT id;
    id.vt = VT_LPWSTR;
    id.text = objectId.GetString();
    ids->Add(&id);
    values->SetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_OBJECT_MANAGEMENT_OBJECT_IDS, ids);
  }
  int32_t result = FILE_SERVICE_FAILED;
  _deleting = 1;
  if (SUCCEEDED(hr)) hr = _device->SendCommand(0, values, &results);
  // The command's own result says whether the object went.
  HRESULT command = S_OK;
  if (SUCCEEDED(hr) && SUCCEEDED(results->GetErrorValue(WPD_PROPERTY_COMMON_HRESULT, &command))) hr = command;
  if (FAILED(hr)) {
    _deleting = 0;
    _Log(3, kFn, __LINE__,
         L"! Failed to delete an object from the device because we could no allocate memory for the object "
         L"identifier string, hr = 0x%lx\n",
         unsigned(hr));
  } else {
    const CString known = _objectPathCache.GetPath(objectId);
    if (folder) {
      _objectPathCache.RemoveTree(kind, known.IsEmpty() ? path : known);
    } else if (_objectPathCache.IsKnownFile(objectId)) {
      _objectPathCache.Remove(objectId, kind);
      if (known.IsEmpty())
        _Log(3 | LOG_PRIVATE, kFn, __LINE__, L"Cannot get fullpath about %s : input path is %s", objectId.GetString(),
             path.GetString());
      auto listener = _contentListeners.find(GetMediaCategory(known));
      if (listener != _contentListeners.end() && listener->second) {
        CString upper = known;
        upper.MakeUpper();
        listener->second->OnContentRemoved(upper);
      }
    }
    _deleting = 0;
    result = FILE_SERVICE_DONE;
  }
  if (results) results->Release();
  if (ids) ids->Release();
  if (values) values->Release();
  return result;
}

int32_t CMTPFileService::CreateFolder(int32_t kind, const CString& path) {
  CStorageInfo* storage = FindStorage(kind);
  if (!storage || !_wpdHelper) return FILE_SERVICE_FAILED;
  _creatingFolder = 1;
  CString objectId;
  const HRESULT hr = _wpdHelper->GetObjectIdByPath(path, storage->_objectId, objectId, TRUE, &_objectPathCache);
  _creatingFolder = 0;
  return FAILED(hr) ? FILE_SERVICE_FAILED : FILE_SERVICE_DONE;
}

HRESULT CMTPFileService::StreamCopy(IStream* destination, IStream* source, DWORD bufferSize, ULONGLONG total,
                                    bool report, ULONGLONG* written, CTransferJob* job) {
  static const wchar_t* const kFn = L"CMTPFileService::StreamCopy";
  if (!destination || !source || bufferSize == 0) return E_INVALIDARG;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]);
  if (!buffer) return E_FAIL;
  const bool reporting = report && job && total != 0;
  CTransferProgressListener* listener = job ? job->GetProgressListener() : nullptr;
  if (reporting && listener) listener->OnProgress(0, total);
  ULONGLONG readTotal = 0, writtenTotal = 0;
  HRESULT hr = S_OK;
  for (;;) {
    if (job && _cancel.exchange(false)) return MTP_E_TRANSFER_CANCELLED;
    ULONG read = 0;
    hr = source->Read(buffer.get(), bufferSize, &read);
    if (FAILED(hr)) {
      _Log(3, kFn, __LINE__, L"! Failed to read %d bytes from the source stream, hr = 0x%lx\n", int(bufferSize),
           unsigned(hr));
      return hr;
    }
    readTotal += read;
    ULONG wrote = 0;
    hr = destination->Write(buffer.get(), read, &wrote);
    if (FAILED(hr)) {
      _Log(3, kFn, __LINE__,
           L"! Failed to write %d bytes of object data to the destination stream, hr = 0x%lx\n, err = %d", int(read),
           unsigned(hr), int(GetLastError()));
      return hr;
    }
    writtenTotal += wrote;
    if (read == 0) break;
    if (reporting && readTotal != total) job->ReportProgress(readTotal, total, false);
    _Log(1, kFn, __LINE__, L"Read %d bytes from the source stream...Wrote %d bytes to the destination stream...\n",
         int(read), int(wrote));
  }
  if (written) *written = writtenTotal;
  if (reporting && listener) listener->OnProgress(total, total);
  return hr;
}
