// The two reads that the phone's file service makes of each storage object of the phone's
// portable device: a text property (the storage's name) and the storage's capacity and free
// space. The properties interface and the capacity keys are taken at the first capacity query
// and used again by the later ones.
//
// Threads: the thread that initialises the phone's MTP service calls these; a helper is not
// shared between threads.
#pragma once

#include "platform/text/CString.h"
#include "platform/wpd/PortableDevice.h"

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

 private:
  win::IPortableDevice* _device;
  win::IPortableDeviceProperties* _properties = nullptr;
  win::IPortableDeviceKeyCollection* _capacityKeys = nullptr;
};
