// Portable devices (the phone's MTP storages) in the shapes in which the system reads them: a
// portable device opened by its device id, its content with the objects below the device
// object, and the properties of an object read as values for a collection of property keys.
//
// Here an MTP device is reached through a Source: libmtp (the default) or one that a test
// installs with win::wpd::test::SetSource. A device's objects are the device object
// WPD_DEVICE_OBJECT_ID and, below it, one object per MTP storage, whose id is "s" and the
// storage id in lower-case hexadecimal (storage 0x00010001 is "s10001"). A storage object has
// three properties: WPD_OBJECT_NAME (the storage's StorageDescription), WPD_STORAGE_CAPACITY
// (MaxCapacity) and WPD_STORAGE_FREE_SPACE_IN_BYTES (FreeSpaceInBytes), read from the device
// anew at every GetValues. Files and folders inside a storage are not listed.
//
// The objects are reference counted (AddRef, Release; a new object has one reference) and
// created by the functions that stand where the system asks for CLSID_PortableDevice and
// CLSID_PortableDeviceKeyCollection as in-process servers. COM needs no initialisation here:
// CoInitializeEx and CoUninitialize do nothing. One object is used by one thread at a time;
// objects of one device may live on different threads, as the device's calls are serialised.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/fs/Fs.h"  // S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_POINTER, HRESULT_FROM_WIN32
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// A value of another type than the one asked for.
constexpr HRESULT DISP_E_TYPEMISMATCH = int32_t(0x80020005);
// Content or Close of a device that is not open.
constexpr HRESULT E_WPD_DEVICE_NOT_OPEN = int32_t(0x80042002);
// Open of a device that is open already.
constexpr HRESULT E_WPD_DEVICE_ALREADY_OPENED = int32_t(0x80042001);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;
bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b);

inline constexpr GUID WPD_OBJECT_PROPERTIES_V1 = {
    0xEF6B490D, 0x5CD8, 0x437A, {0xAF, 0xFC, 0xDA, 0x8B, 0x60, 0xEE, 0x4A, 0x3C}};
inline constexpr GUID WPD_STORAGE_OBJECT_PROPERTIES_V1 = {
    0x01A3057A, 0x74D6, 0x4E80, {0xBE, 0xA7, 0xDC, 0x4C, 0x21, 0x2C, 0xE5, 0x0A}};
inline constexpr PROPERTYKEY WPD_OBJECT_NAME = {WPD_OBJECT_PROPERTIES_V1, 4};
inline constexpr PROPERTYKEY WPD_STORAGE_CAPACITY = {WPD_STORAGE_OBJECT_PROPERTIES_V1, 4};
inline constexpr PROPERTYKEY WPD_STORAGE_FREE_SPACE_IN_BYTES = {WPD_STORAGE_OBJECT_PROPERTIES_V1, 5};

inline constexpr const wchar_t* WPD_DEVICE_OBJECT_ID = L"DEVICE";

class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  // Destroys the object when the last reference goes.
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IPortableDeviceKeyCollection : public IUnknown {
 public:
  virtual HRESULT GetCount(DWORD* count) = 0;
  // E_INVALIDARG past the end.
  virtual HRESULT GetAt(DWORD index, PROPERTYKEY* key) = 0;
  virtual HRESULT Add(REFPROPERTYKEY key) = 0;
  virtual HRESULT Clear() = 0;
};

// The values read for a key collection: the keys that could be read, each with its value.
class IPortableDeviceValues : public IUnknown {
 public:
  virtual HRESULT GetCount(DWORD* count) = 0;
  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for a key without a value (value unchanged),
  // DISP_E_TYPEMISMATCH for a value of another type.
  virtual HRESULT GetStringValue(REFPROPERTYKEY key, std::wstring* value) = 0;
  virtual HRESULT GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* value) = 0;
};

class IPortableDeviceProperties : public IUnknown {
 public:
  // The object's values for the keys: S_OK when every key has its value, S_FALSE when some
  // could not be read (the values hold the others); HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for an
  // object the device does not have, HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED) when the
  // device does not answer; *values is null on a failure.
  virtual HRESULT GetValues(LPCWSTR objectId, IPortableDeviceKeyCollection* keys,
                            IPortableDeviceValues** values) = 0;
};

class IEnumPortableDeviceObjectIDs : public IUnknown {
 public:
  // Up to count ids into ids[0..]: S_OK when count came, S_FALSE when fewer (then the list has
  // ended).
  virtual HRESULT Next(ULONG count, std::wstring* ids, ULONG* fetched) = 0;
};

class IPortableDeviceContent : public IUnknown {
 public:
  // The children of parentObjectId (the storages of the device object; nothing below a
  // storage). flags and filter are not used. HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for an object
  // the device does not have.
  virtual HRESULT EnumObjects(DWORD flags, LPCWSTR parentObjectId, IPortableDeviceValues* filter,
                              IEnumPortableDeviceObjectIDs** enumerator) = 0;
  virtual HRESULT Properties(IPortableDeviceProperties** properties) = 0;
};

class IPortableDevice : public IUnknown {
 public:
  // Opens the MTP device that deviceId names: a USB device id or interface path holding
  // "VID_vvvv" and "PID_pppp" (hexadecimal, any case), as the usb area and the system's
  // instance paths write them; the first MTP device with those ids is opened. clientInfo is not
  // used. E_INVALIDARG for an id without both, HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when no
  // such device answers.
  virtual HRESULT Open(LPCWSTR deviceId, IPortableDeviceValues* clientInfo) = 0;
  // The content of the open device; E_WPD_DEVICE_NOT_OPEN before Open.
  virtual HRESULT Content(IPortableDeviceContent** content) = 0;
  // Ends the session; the device's other objects then answer
  // HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED).
  virtual HRESULT Close() = 0;
};

// CoCreateInstance of CLSID_PortableDevice and of CLSID_PortableDeviceKeyCollection.
HRESULT CreatePortableDevice(IPortableDevice** device);
HRESULT CreatePortableDeviceKeyCollection(IPortableDeviceKeyCollection** keys);

namespace wpd {

// One storage as the device's StorageInfo describes it; a field that could not be read is
// empty.
struct MtpStorage {
  uint32_t id = 0;
  std::optional<std::string> description;  // UTF-8
  std::optional<uint64_t> maxCapacity;
  std::optional<uint64_t> freeSpaceInBytes;
};

// An open MTP session with one device. Calls of one session come one at a time.
class MtpSession {
 public:
  virtual ~MtpSession() = default;
  // The device's storages now; false when the device does not answer.
  virtual bool ReadStorages(std::vector<MtpStorage>& out) = 0;
};

// Where devices are found and opened. Any thread may call Open.
class Source {
 public:
  virtual ~Source() = default;
  // A session with the first MTP device of those USB ids; null when there is none.
  virtual std::shared_ptr<MtpSession> Open(uint16_t vendorId, uint16_t productId) = 0;
};

// The devices libmtp finds on the machine's USB buses.
std::shared_ptr<Source> LibmtpSource();

// The source in use: the one a test installed, else libmtp.
std::shared_ptr<Source> CurrentSource();

namespace test {
// Installs a source for the whole process; null restores libmtp.
void SetSource(std::shared_ptr<Source> source);

// One device of the given ids whose storages are what the test put in (and may change while a
// session is open); the counts tell what the layer asked.
class FixedSource : public Source, public std::enable_shared_from_this<FixedSource> {
 public:
  uint16_t vendorId = 0x04E8;
  uint16_t productId = 0x6860;
  std::vector<MtpStorage> storages;
  bool answers = true;  // false: the device stops answering
  int opens = 0;
  int reads = 0;

  std::shared_ptr<MtpSession> Open(uint16_t vendor, uint16_t product) override;
};
}  // namespace test

}  // namespace wpd
}  // namespace win

PLATFORM_API_END
