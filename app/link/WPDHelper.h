// The look-ups that the phone's file service makes on the phone's portable device: a text
// property of an object (a storage's name), a storage's capacity and free space, whether an
// object is a folder, and the object at a path on a storage, with the folders along the path
// created when asked. The properties interface and the capacity keys are taken at the first
// capacity query and used again by the later ones.
//
// Threads: the file service's caller; a helper is not shared between threads.
#pragma once

#include <vector>

#include "platform/text/CString.h"
#include "platform/wpd/PortableDevice.h"

class CMTPObjectPathCache;

class CWPDHelper {
 public:
  // device: the phone's open portable device, owned by its MTP service (null without one).
  explicit CWPDHelper(win::IPortableDevice* device) : _device(device) {}
  ~CWPDHelper();
  CWPDHelper(const CWPDHelper&) = delete;
  CWPDHelper& operator=(const CWPDHelper&) = delete;

  // The object's value of key into text. E_FAIL without a device. Only when the values come
  // back with S_OK is text set (empty when the value could not be read) and the value read's
  // result returned; otherwise the values' result, text unchanged.
  win::HRESULT GetStringProperty(win::REFPROPERTYKEY key, const CString& objectId, CString& text);
  // The storage's capacity and free space (a free space that is negative as a signed number is
  // 0); both 0 first. E_FAIL for an empty id or without a device. A capacity that cannot be
  // read is logged and stays 0; the result is that of the free-space read.
  win::HRESULT GetStorageMemoryInfo(const CString& objectId, win::ULONGLONG& capacity,
                                    win::ULONGLONG& freeSpace);
  // True when the object is a folder or a storage; false for a file and for an object that
  // cannot be read.
  bool IsFolder(const CString& objectId);
  // The id of the object at path ("\" and names joined by "\" or "/"; "\" alone is the
  // storage) on the storage storageId into objectId. Each name is found among the folder's
  // objects by its file name, without regard to letter case (an exact match first); the
  // objects read on the way are recorded in the cache (when given), which is asked first.
  // With create, a missing folder along the path is created and every name must be a folder.
  // HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) when a name is not there (or, on the way, is a
  // file), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) with create when the last name is a file,
  // E_INVALIDARG for a name "." or "..", the device's failure otherwise; objectId unchanged
  // then.
  win::HRESULT GetObjectIdByPath(const CString& path, const CString& storageId, CString& objectId,
                                 win::BOOL create, CMTPObjectPathCache* cache);

 private:
  struct Child {
    CString id;
    CString name;
    bool folder = false;
  };
  // The object's values for the one key, taken with a content and properties of their own.
  win::HRESULT ReadValues(const CString& objectId, win::REFPROPERTYKEY key, win::IPortableDeviceValues** values);
  // The objects directly in the folder, with their file names and kinds.
  win::HRESULT ReadChildren(const CString& folderId, std::vector<Child>& out);
  win::HRESULT NewFolder(const CString& parentId, const CString& name, CString& objectId);

  win::IPortableDevice* _device;
  win::IPortableDeviceProperties* _properties = nullptr;
  win::IPortableDeviceKeyCollection* _capacityKeys = nullptr;
};
