// Portable devices (the phone's MTP interface) in the shapes in which the system reads them: a
// portable device opened by its device id, its content with the objects below the device
// object, the properties of an object read as values for a collection of property keys, the
// commands sent to the device as values (the MTP extension's vendor operations and the object
// management's delete), and folders created as objects with properties only.
//
// Here an MTP device is reached through a Source: libmtp (the default) or one that a test
// installs with win::wpd::test::SetSource. A device's objects are:
//  - the device object WPD_DEVICE_OBJECT_ID, with WPD_DEVICE_MANUFACTURER, WPD_DEVICE_MODEL,
//    WPD_DEVICE_SERIAL_NUMBER, WPD_DEVICE_FIRMWARE_VERSION and (when the device has one)
//    WPD_DEVICE_FRIENDLY_NAME, from the device's DeviceInfo;
//  - below it, one object per MTP storage, whose id is "s" and the storage id in lower-case
//    hexadecimal (storage 0x00010001 is "s10001"), with WPD_OBJECT_NAME (the storage's
//    StorageDescription), WPD_STORAGE_CAPACITY (MaxCapacity), WPD_STORAGE_FREE_SPACE_IN_BYTES
//    (FreeSpaceInBytes) and WPD_OBJECT_CONTENT_TYPE (WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT);
//  - below a storage and its folders, the files and folders, whose id is "o" and the object
//    handle in lower-case hexadecimal, with WPD_OBJECT_NAME and WPD_OBJECT_ORIGINAL_FILE_NAME
//    (both the file name), WPD_OBJECT_PARENT_ID (the folder's or the storage's id),
//    WPD_OBJECT_CONTENT_TYPE (WPD_CONTENT_TYPE_FOLDER or WPD_CONTENT_TYPE_GENERIC_FILE) and, for
//    a file, WPD_OBJECT_SIZE.
// Every read asks the device anew.
//
// The objects are reference counted (AddRef, Release; a new object has one reference) and
// created by the functions that stand where the system asks for CLSID_PortableDevice,
// CLSID_PortableDeviceKeyCollection, CLSID_PortableDeviceValues and
// CLSID_PortableDevicePropVariantCollection as in-process servers. COM needs no initialisation
// here: CoInitializeEx and CoUninitialize do nothing. One object is used by one thread at a
// time; objects of one device may live on different threads, as the device's calls are
// serialised.
#pragma once

#include <cstdint>
#include <functional>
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
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
// HRESULT_FROM_WIN32(ERROR_BUSY): the device answered Device Busy.
constexpr HRESULT E_WPD_DEVICE_BUSY = int32_t(0x800700AA);
// HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY): a folder with objects in it, deleted without
// recursion.
constexpr HRESULT E_WPD_FOLDER_NOT_EMPTY = int32_t(0x80070091);
// The access was refused: a read-only storage or object.
constexpr HRESULT E_ACCESSDENIED = int32_t(0x80070005);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;
using REFGUID = const GUID&;
bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b);

inline constexpr GUID WPD_OBJECT_PROPERTIES_V1 = {
    0xEF6B490D, 0x5CD8, 0x437A, {0xAF, 0xFC, 0xDA, 0x8B, 0x60, 0xEE, 0x4A, 0x3C}};
inline constexpr GUID WPD_STORAGE_OBJECT_PROPERTIES_V1 = {
    0x01A3057A, 0x74D6, 0x4E80, {0xBE, 0xA7, 0xDC, 0x4C, 0x21, 0x2C, 0xE5, 0x0A}};
inline constexpr GUID WPD_DEVICE_PROPERTIES_V1 = {
    0x26D4979A, 0xE643, 0x4626, {0x9E, 0x2B, 0x73, 0x6D, 0xC0, 0xC9, 0x2F, 0xDC}};
inline constexpr GUID WPD_CLIENT_INFORMATION_PROPERTIES_V1 = {
    0x204D9F0C, 0x2292, 0x4080, {0x9F, 0x42, 0x40, 0x66, 0x4E, 0x70, 0xF8, 0x59}};
inline constexpr PROPERTYKEY WPD_OBJECT_PARENT_ID = {WPD_OBJECT_PROPERTIES_V1, 3};
inline constexpr PROPERTYKEY WPD_OBJECT_NAME = {WPD_OBJECT_PROPERTIES_V1, 4};
inline constexpr PROPERTYKEY WPD_OBJECT_CONTENT_TYPE = {WPD_OBJECT_PROPERTIES_V1, 7};
inline constexpr PROPERTYKEY WPD_OBJECT_SIZE = {WPD_OBJECT_PROPERTIES_V1, 11};
inline constexpr PROPERTYKEY WPD_OBJECT_ORIGINAL_FILE_NAME = {WPD_OBJECT_PROPERTIES_V1, 12};
inline constexpr PROPERTYKEY WPD_STORAGE_CAPACITY = {WPD_STORAGE_OBJECT_PROPERTIES_V1, 4};
inline constexpr PROPERTYKEY WPD_STORAGE_FREE_SPACE_IN_BYTES = {WPD_STORAGE_OBJECT_PROPERTIES_V1, 5};
inline constexpr PROPERTYKEY WPD_DEVICE_FIRMWARE_VERSION = {WPD_DEVICE_PROPERTIES_V1, 3};
inline constexpr PROPERTYKEY WPD_DEVICE_MANUFACTURER = {WPD_DEVICE_PROPERTIES_V1, 7};
inline constexpr PROPERTYKEY WPD_DEVICE_MODEL = {WPD_DEVICE_PROPERTIES_V1, 8};
inline constexpr PROPERTYKEY WPD_DEVICE_SERIAL_NUMBER = {WPD_DEVICE_PROPERTIES_V1, 9};
inline constexpr PROPERTYKEY WPD_DEVICE_FRIENDLY_NAME = {WPD_DEVICE_PROPERTIES_V1, 12};
// What a client tells the device about itself as it opens it; not used here.
inline constexpr PROPERTYKEY WPD_CLIENT_NAME = {WPD_CLIENT_INFORMATION_PROPERTIES_V1, 2};
inline constexpr PROPERTYKEY WPD_CLIENT_MAJOR_VERSION = {WPD_CLIENT_INFORMATION_PROPERTIES_V1, 3};
inline constexpr PROPERTYKEY WPD_CLIENT_MINOR_VERSION = {WPD_CLIENT_INFORMATION_PROPERTIES_V1, 4};
inline constexpr PROPERTYKEY WPD_CLIENT_REVISION = {WPD_CLIENT_INFORMATION_PROPERTIES_V1, 5};
inline constexpr PROPERTYKEY WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE = {WPD_CLIENT_INFORMATION_PROPERTIES_V1, 8};
constexpr DWORD SECURITY_IMPERSONATION = 0x00020000;

inline constexpr GUID WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT = {
    0x99ED0160, 0x17FF, 0x4C44, {0x9D, 0x98, 0x1D, 0x7A, 0x6F, 0x94, 0x19, 0x21}};
inline constexpr GUID WPD_CONTENT_TYPE_FOLDER = {
    0x27E2E392, 0xA111, 0x48E0, {0xAB, 0x0C, 0xE1, 0x77, 0x05, 0xA0, 0x5F, 0x85}};
inline constexpr GUID WPD_CONTENT_TYPE_GENERIC_FILE = {
    0x0085E0A6, 0x8D34, 0x45D7, {0xBC, 0x5C, 0x44, 0x7E, 0x59, 0xC7, 0x3D, 0x48}};

// Commands: a category (a GUID) and an id in it, which name both the command and the keys of
// its parameters and results.
inline constexpr GUID WPD_CATEGORY_COMMON = {
    0xF0422A9C, 0x5DC8, 0x4440, {0xB5, 0xBD, 0x5D, 0xF2, 0x88, 0x35, 0x65, 0x8A}};
inline constexpr GUID WPD_CATEGORY_OBJECT_MANAGEMENT = {
    0xEF1E43DD, 0xA9ED, 0x4341, {0x8B, 0xCC, 0x18, 0x61, 0x92, 0xAE, 0xA0, 0x89}};
inline constexpr GUID WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS = {
    0x4D545058, 0x1A2E, 0x4106, {0xA3, 0x57, 0x77, 0x1E, 0x08, 0x19, 0xFC, 0x56}};
inline constexpr PROPERTYKEY WPD_PROPERTY_COMMON_COMMAND_CATEGORY = {WPD_CATEGORY_COMMON, 1001};
inline constexpr PROPERTYKEY WPD_PROPERTY_COMMON_COMMAND_ID = {WPD_CATEGORY_COMMON, 1002};
// The command's own result, in its results.
inline constexpr PROPERTYKEY WPD_PROPERTY_COMMON_HRESULT = {WPD_CATEGORY_COMMON, 1003};

// Deletes the objects of WPD_PROPERTY_OBJECT_MANAGEMENT_OBJECT_IDS (a collection of texts);
// WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_OPTIONS PORTABLE_DEVICE_DELETE_WITH_RECURSION lets a
// folder go with what is in it. The results hold one error value per object in
// WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_RESULTS; the command's HRESULT is S_OK when every
// object went, else the first failure's.
inline constexpr PROPERTYKEY WPD_COMMAND_OBJECT_MANAGEMENT_DELETE_OBJECTS = {WPD_CATEGORY_OBJECT_MANAGEMENT, 7};
inline constexpr PROPERTYKEY WPD_PROPERTY_OBJECT_MANAGEMENT_OBJECT_IDS = {WPD_CATEGORY_OBJECT_MANAGEMENT, 1005};
inline constexpr PROPERTYKEY WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_OPTIONS = {WPD_CATEGORY_OBJECT_MANAGEMENT, 1006};
inline constexpr PROPERTYKEY WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_RESULTS = {WPD_CATEGORY_OBJECT_MANAGEMENT, 1007};
constexpr DWORD PORTABLE_DEVICE_DELETE_NO_RECURSION = 0;
constexpr DWORD PORTABLE_DEVICE_DELETE_WITH_RECURSION = 1;

// The MTP extension. An operation with a data phase to the device runs in three commands:
// EXECUTE_COMMAND_WITH_DATA_TO_WRITE (the operation code, up to five parameters as unsigned
// 32-bit values and the total data size; gives a transfer context), WRITE_DATA (the context,
// the bytes and their count; gives the count taken) and END_DATA_TRANSFER (the context; the
// operation runs now and gives its response code and parameters). A context is good for one
// END_DATA_TRANSFER.
inline constexpr PROPERTYKEY WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE = {
    WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 14};
inline constexpr PROPERTYKEY WPD_COMMAND_MTP_EXT_WRITE_DATA = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 16};
inline constexpr PROPERTYKEY WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 17};
// The device's MTP vendor extension description (DeviceInfo's VendorExtensionDesc).
inline constexpr PROPERTYKEY WPD_COMMAND_MTP_EXT_GET_VENDOR_EXTENSION_DESCRIPTION = {
    WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 18};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_OPERATION_CODE = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1001};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1002};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_RESPONSE_CODE = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1003};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_RESPONSE_PARAMS = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1004};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1006};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE = {
    WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1007};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE = {
    WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1010};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN = {
    WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1011};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_DATA = {WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1012};
inline constexpr PROPERTYKEY WPD_PROPERTY_MTP_EXT_VENDOR_EXTENSION_DESCRIPTION = {
    WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS, 1014};

inline constexpr const wchar_t* WPD_DEVICE_OBJECT_ID = L"DEVICE";

// A value of a collection: an unsigned 32-bit number, a text or an error code.
using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_LPWSTR = 31;
struct PROPVARIANT {
  VARTYPE vt = VT_EMPTY;
  ULONG ulVal = 0;     // VT_UI4
  HRESULT scode = 0;   // VT_ERROR
  std::wstring text;   // VT_LPWSTR
};
void PropVariantInit(PROPVARIANT* value);
HRESULT PropVariantClear(PROPVARIANT* value);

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

class IPortableDevicePropVariantCollection : public IUnknown {
 public:
  virtual HRESULT GetCount(DWORD* count) = 0;
  // A copy of the value; E_INVALIDARG past the end.
  virtual HRESULT GetAt(DWORD index, PROPVARIANT* value) = 0;
  // Adds a copy; E_INVALIDARG for a value of another type than the three.
  virtual HRESULT Add(const PROPVARIANT* value) = 0;
  virtual HRESULT Clear() = 0;
};

// Values by key: what the properties of an object read, the parameters of a command and its
// results. A Set of a key that is there replaces its value.
class IPortableDeviceValues : public IUnknown {
 public:
  virtual HRESULT GetCount(DWORD* count) = 0;
  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for a key without a value (value unchanged),
  // DISP_E_TYPEMISMATCH for a value of another type.
  virtual HRESULT GetStringValue(REFPROPERTYKEY key, std::wstring* value) = 0;
  virtual HRESULT GetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG* value) = 0;
  virtual HRESULT GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* value) = 0;
  virtual HRESULT GetErrorValue(REFPROPERTYKEY key, HRESULT* value) = 0;
  virtual HRESULT GetGuidValue(REFPROPERTYKEY key, GUID* value) = 0;
  virtual HRESULT GetBufferValue(REFPROPERTYKEY key, std::vector<uint8_t>* value) = 0;
  // The collection itself, with a reference for the caller.
  virtual HRESULT GetIPortableDevicePropVariantCollectionValue(REFPROPERTYKEY key,
                                                               IPortableDevicePropVariantCollection** value) = 0;
  virtual HRESULT SetStringValue(REFPROPERTYKEY key, LPCWSTR value) = 0;
  virtual HRESULT SetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG value) = 0;
  virtual HRESULT SetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG value) = 0;
  virtual HRESULT SetErrorValue(REFPROPERTYKEY key, HRESULT value) = 0;
  virtual HRESULT SetGuidValue(REFPROPERTYKEY key, REFGUID value) = 0;
  // A copy of the bytes.
  virtual HRESULT SetBufferValue(REFPROPERTYKEY key, const uint8_t* value, DWORD size) = 0;
  // Keeps a reference to the collection (not a copy).
  virtual HRESULT SetIPortableDevicePropVariantCollectionValue(REFPROPERTYKEY key,
                                                               IPortableDevicePropVariantCollection* value) = 0;
  virtual HRESULT Clear() = 0;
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
  // The children of parentObjectId: the storages of the device object, the files and folders
  // of a storage or folder (none of a file). flags and filter are not used.
  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for an object the device does not have.
  virtual HRESULT EnumObjects(DWORD flags, LPCWSTR parentObjectId, IPortableDeviceValues* filter,
                              IEnumPortableDeviceObjectIDs** enumerator) = 0;
  virtual HRESULT Properties(IPortableDeviceProperties** properties) = 0;
  // Creates a folder: WPD_OBJECT_PARENT_ID (a storage or a folder), WPD_OBJECT_NAME (or else
  // WPD_OBJECT_ORIGINAL_FILE_NAME) and WPD_OBJECT_CONTENT_TYPE WPD_CONTENT_TYPE_FOLDER; the new
  // object's id into objectId (when given). E_INVALIDARG without a parent or a name,
  // E_NOTIMPL for another content type (a file needs its data), HRESULT_FROM_WIN32
  // (ERROR_NOT_FOUND) for a parent that is not there or is a file, E_WPD_DEVICE_BUSY, E_FAIL
  // and the like for the device's refusal.
  virtual HRESULT CreateObjectWithPropertiesOnly(IPortableDeviceValues* values, std::wstring* objectId) = 0;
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
  // Runs the command that WPD_PROPERTY_COMMON_COMMAND_CATEGORY and _ID of parameters name
  // (flags are not used). S_OK when the command was run, with its own HRESULT in the results'
  // WPD_PROPERTY_COMMON_HRESULT (E_NOTIMPL for a command not known here); E_POINTER,
  // E_INVALIDARG without a category and an id, E_WPD_DEVICE_NOT_OPEN before Open, with no
  // results.
  virtual HRESULT SendCommand(DWORD flags, IPortableDeviceValues* parameters, IPortableDeviceValues** results) = 0;
};

// Releases the object (when there is one) and clears the pointer.
template <typename T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// CoCreateInstance of CLSID_PortableDevice, CLSID_PortableDeviceKeyCollection,
// CLSID_PortableDeviceValues and CLSID_PortableDevicePropVariantCollection.
HRESULT CreatePortableDevice(IPortableDevice** device);
HRESULT CreatePortableDeviceKeyCollection(IPortableDeviceKeyCollection** keys);
HRESULT CreatePortableDeviceValues(IPortableDeviceValues** values);
HRESULT CreatePortableDevicePropVariantCollection(IPortableDevicePropVariantCollection** collection);

namespace wpd {

// MTP response codes that the layer tells apart.
constexpr uint16_t kMtpOk = 0x2001;
constexpr uint16_t kMtpGeneralError = 0x2002;
constexpr uint16_t kMtpInvalidObjectHandle = 0x2009;
constexpr uint16_t kMtpStoreReadOnly = 0x200E;
constexpr uint16_t kMtpAccessDenied = 0x200F;
constexpr uint16_t kMtpDeviceBusy = 0x2019;

// One storage as the device's StorageInfo describes it; a field that could not be read is
// empty.
struct MtpStorage {
  uint32_t id = 0;
  std::optional<std::string> description;  // UTF-8
  std::optional<uint64_t> maxCapacity;
  std::optional<uint64_t> freeSpaceInBytes;
};

// What the device's DeviceInfo (and its friendly-name property) tell; UTF-8.
struct MtpDeviceInfo {
  std::string manufacturer;
  std::string model;
  std::string serialNumber;
  std::string deviceVersion;
  std::optional<std::string> friendlyName;
  std::string vendorExtensionDesc;
};

// One file or folder of a storage.
struct MtpObject {
  uint32_t handle = 0;
  uint32_t storageId = 0;
  uint32_t parent = 0;  // the folder's handle; 0 in the storage's root
  std::string name;     // UTF-8
  bool folder = false;
  uint64_t size = 0;
};

// An operation with a data phase to the device, and its response.
struct MtpOperation {
  uint16_t code = 0;
  std::vector<uint32_t> params;  // at most five
  std::vector<uint8_t> data;
};
struct MtpResponse {
  uint16_t code = 0;
  std::vector<uint32_t> params;
};

// An open MTP session with one device. Calls of one session come one at a time. The HRESULTs:
// S_OK, HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED) when the device does not answer, and
// the device's refusals as MtpResultToHresult gives them.
class MtpSession {
 public:
  virtual ~MtpSession() = default;
  // The device's storages now; false when the device does not answer.
  virtual bool ReadStorages(std::vector<MtpStorage>& out) = 0;
  virtual HRESULT ReadDeviceInfo(MtpDeviceInfo& out) = 0;
  // The objects directly in the folder parent (0: the storage's root).
  virtual HRESULT ReadObjects(uint32_t storageId, uint32_t parent, std::vector<MtpObject>& out) = 0;
  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) for a handle the device does not have.
  virtual HRESULT ReadObject(uint32_t handle, MtpObject& out) = 0;
  // The object, and a folder with what is in it.
  virtual HRESULT DeleteObject(uint32_t handle) = 0;
  // A folder in parent (0: the storage's root); its handle into handle.
  virtual HRESULT CreateFolder(uint32_t storageId, uint32_t parent, const std::string& name, uint32_t& handle) = 0;
  // Runs the operation and gives the device's response (which may be a refusal: the result is
  // S_OK once the device answered); E_NOTIMPL where the way to the device cannot carry it.
  virtual HRESULT WriteOperation(const MtpOperation& operation, MtpResponse& response) = 0;
};

// S_OK for MTP's OK; the device's refusals as HRESULTs: Device Busy E_WPD_DEVICE_BUSY, Invalid
// Object Handle HRESULT_FROM_WIN32(ERROR_NOT_FOUND), Store Read-Only and Access Denied
// E_ACCESSDENIED, any other E_FAIL.
HRESULT MtpResultToHresult(uint16_t responseCode);

// Where devices are found and opened. Any thread may call Open.
class Source {
 public:
  virtual ~Source() = default;
  // A session with the first MTP device of those USB ids; null when there is none.
  virtual std::shared_ptr<MtpSession> Open(uint16_t vendorId, uint16_t productId) = 0;
};

// The devices libmtp finds on the machine's USB buses. libmtp offers no operation with a data
// phase to the device: WriteOperation answers E_NOTIMPL. It gives the vendor extension
// description as it has parsed it, each "name: major.minor" element followed by "; "; it keeps
// no element without a version (nor the last one when no ';' ends it).
std::shared_ptr<Source> LibmtpSource();

// The source in use: the one a test installed, else libmtp.
std::shared_ptr<Source> CurrentSource();

namespace test {
// Installs a source for the whole process; null restores libmtp.
void SetSource(std::shared_ptr<Source> source);

// One device of the given ids whose storages, objects and description are what the test put
// in (and may change while a session is open); the counts and lists tell what the layer asked.
class FixedSource : public Source, public std::enable_shared_from_this<FixedSource> {
 public:
  uint16_t vendorId = 0x04E8;
  uint16_t productId = 0x6860;
  std::vector<MtpStorage> storages;
  MtpDeviceInfo deviceInfo;
  std::vector<MtpObject> objects;
  // The response to each operation with a data phase; without one, MTP's OK.
  std::function<MtpResponse(const MtpOperation&)> respond;
  uint16_t refuseWith = 0;    // non-zero: deletes and new folders are refused with this code
  HRESULT carryFails = S_OK;  // a failure: operations with data end with it before any answer
  bool answers = true;      // false: the device stops answering
  int opens = 0;
  int reads = 0;
  std::vector<MtpOperation> operations;
  std::vector<uint32_t> deleted;  // the handles asked to be deleted, in order
  uint32_t nextHandle = 0x1000;

  std::shared_ptr<MtpSession> Open(uint16_t vendor, uint16_t product) override;
};
}  // namespace test

}  // namespace wpd
}  // namespace win

PLATFORM_API_END
