#include "platform/wpd/PortableDevice.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <utility>
#include <variant>

#include "platform/text/Convert.h"

namespace win {

bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) {
  return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}

// Nothing to set up: the objects of this layer need no apartment.
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}

namespace wpd {
namespace {

std::mutex gSourceLock;
std::shared_ptr<Source> gInstalled;

}  // namespace

std::shared_ptr<Source> CurrentSource() {
  {
    std::lock_guard<std::mutex> hold(gSourceLock);
    if (gInstalled) return gInstalled;
  }
  return LibmtpSource();
}

HRESULT MtpResultToHresult(uint16_t responseCode) {
  switch (responseCode) {
    case kMtpOk:
      return S_OK;
    case kMtpDeviceBusy:
      return E_WPD_DEVICE_BUSY;
    case kMtpInvalidObjectHandle:
      return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    case kMtpStoreReadOnly:
    case kMtpAccessDenied:
      return E_ACCESSDENIED;
    default:
      return E_FAIL;
  }
}

namespace test {

void SetSource(std::shared_ptr<Source> source) {
  std::lock_guard<std::mutex> hold(gSourceLock);
  gInstalled = std::move(source);
}

namespace {
class FixedSession : public MtpSession {
 public:
  explicit FixedSession(std::shared_ptr<FixedSource> source) : _source(std::move(source)) {}
  bool ReadStorages(std::vector<MtpStorage>& out) override {
    ++_source->reads;
    if (!_source->answers) return false;
    out = _source->storages;
    return true;
  }
  HRESULT ReadDeviceInfo(MtpDeviceInfo& out) override {
    if (!_source->answers) return kSilent;
    out = _source->deviceInfo;
    return S_OK;
  }
  HRESULT ReadObjects(uint32_t storageId, uint32_t parent, std::vector<MtpObject>& out) override {
    out.clear();
    if (!_source->answers) return kSilent;
    for (const MtpObject& o : _source->objects)
      if (o.storageId == storageId && o.parent == parent) out.push_back(o);
    return S_OK;
  }
  HRESULT ReadObject(uint32_t handle, MtpObject& out) override {
    if (!_source->answers) return kSilent;
    const MtpObject* o = Find(handle);
    if (!o) return MtpResultToHresult(kMtpInvalidObjectHandle);
    out = *o;
    return S_OK;
  }
  HRESULT DeleteObject(uint32_t handle) override {
    if (!_source->answers) return kSilent;
    _source->deleted.push_back(handle);
    if (_source->refuseWith) return MtpResultToHresult(_source->refuseWith);
    if (!Find(handle)) return MtpResultToHresult(kMtpInvalidObjectHandle);
    Remove(handle);
    return S_OK;
  }
  HRESULT CreateFolder(uint32_t storageId, uint32_t parent, const std::string& name, uint32_t& handle) override {
    if (!_source->answers) return kSilent;
    if (_source->refuseWith) return MtpResultToHresult(_source->refuseWith);
    MtpObject folder;
    folder.handle = handle = _source->nextHandle++;
    folder.storageId = storageId;
    folder.parent = parent;
    folder.name = name;
    folder.folder = true;
    _source->objects.push_back(folder);
    return S_OK;
  }
  HRESULT WriteOperation(const MtpOperation& operation, MtpResponse& response) override {
    if (!_source->answers) return kSilent;
    _source->operations.push_back(operation);
    if (FAILED(_source->carryFails)) return _source->carryFails;
    response = _source->respond ? _source->respond(operation) : MtpResponse{kMtpOk, {}};
    return S_OK;
  }

 private:
  static constexpr HRESULT kSilent = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

  const MtpObject* Find(uint32_t handle) const {
    for (const MtpObject& o : _source->objects)
      if (o.handle == handle) return &o;
    return nullptr;
  }
  // The object and, for a folder, everything below it.
  void Remove(uint32_t handle) {
    std::vector<uint32_t> below;
    for (const MtpObject& o : _source->objects)
      if (o.parent == handle) below.push_back(o.handle);
    for (uint32_t child : below) Remove(child);
    auto& all = _source->objects;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const MtpObject& o) { return o.handle == handle; }),
              all.end());
  }

  std::shared_ptr<FixedSource> _source;
};
}  // namespace

std::shared_ptr<MtpSession> FixedSource::Open(uint16_t vendor, uint16_t product) {
  if (vendor != vendorId || product != productId || !answers) return nullptr;
  ++opens;
  return std::make_shared<FixedSession>(shared_from_this());
}

}  // namespace test
}  // namespace wpd

namespace {

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
constexpr HRESULT kNotConnected = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

// The reference count of every object of the layer.
template <typename Interface>
class Counted : public Interface {
 public:
  ULONG AddRef() override { return ++_references; }
  ULONG Release() override {
    const ULONG left = --_references;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> _references{1};
};

// An operation with a data phase that a client has begun and not yet ended.
struct PendingWrite {
  wpd::MtpOperation operation;
  ULONGLONG total = 0;
};

// The open session of a device, shared by the device and the objects it gave out. Close
// drops the session; the objects then find none.
struct Connection {
  std::mutex lock;
  std::shared_ptr<wpd::MtpSession> session;
  std::map<std::wstring, PendingWrite> writes;  // by transfer context
  unsigned nextContext = 1;

  bool ReadStorages(std::vector<wpd::MtpStorage>& out) {
    std::lock_guard<std::mutex> hold(lock);
    return session && session->ReadStorages(out);
  }
  // Runs call on the session, or answers kNotConnected without one.
  template <typename Call>
  HRESULT With(Call call) {
    std::lock_guard<std::mutex> hold(lock);
    if (!session) return kNotConnected;
    return call(*session);
  }
};

std::wstring HexId(wchar_t prefix, uint32_t value) {
  wchar_t id[16];
  std::swprintf(id, sizeof id / sizeof id[0], L"%lc%x", wint_t(prefix), value);
  return id;
}
std::wstring StorageObjectId(uint32_t storageId) { return HexId(L's', storageId); }
std::wstring ObjectId(uint32_t handle) { return HexId(L'o', handle); }

// What an object id names: the device object, a storage or a file or folder, in the layer's
// own spelling only ("s" or "o" and lower-case hexadecimal without leading zeros).
struct Named {
  enum Kind { kNone, kDevice, kStorage, kObject } kind = kNone;
  uint32_t number = 0;
};
Named Parse(const std::wstring& id) {
  if (id == WPD_DEVICE_OBJECT_ID) return {Named::kDevice, 0};
  if (id.size() < 2 || id.size() > 9 || (id[0] != L's' && id[0] != L'o')) return {};
  uint32_t value = 0;
  for (size_t i = 1; i < id.size(); ++i) {
    const wchar_t c = id[i];
    if (c >= L'0' && c <= L'9')
      value = value * 16 + uint32_t(c - L'0');
    else if (c >= L'a' && c <= L'f')
      value = value * 16 + uint32_t(c - L'a' + 10);
    else
      return {};
  }
  if (HexId(id[0], value) != id) return {};
  return {id[0] == L's' ? Named::kStorage : Named::kObject, value};
}

class KeyCollection : public Counted<IPortableDeviceKeyCollection> {
 public:
  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = DWORD(_keys.size());
    return S_OK;
  }
  HRESULT GetAt(DWORD index, PROPERTYKEY* key) override {
    if (!key) return E_POINTER;
    if (index >= _keys.size()) return E_INVALIDARG;
    *key = _keys[index];
    return S_OK;
  }
  HRESULT Add(REFPROPERTYKEY key) override {
    _keys.push_back(key);
    return S_OK;
  }
  HRESULT Clear() override {
    _keys.clear();
    return S_OK;
  }

 private:
  std::vector<PROPERTYKEY> _keys;
};

class PropVariantCollection : public Counted<IPortableDevicePropVariantCollection> {
 public:
  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = DWORD(_values.size());
    return S_OK;
  }
  HRESULT GetAt(DWORD index, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    if (index >= _values.size()) return E_INVALIDARG;
    *value = _values[index];
    return S_OK;
  }
  HRESULT Add(const PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    if (value->vt != VT_UI4 && value->vt != VT_LPWSTR && value->vt != VT_ERROR) return E_INVALIDARG;
    _values.push_back(*value);
    return S_OK;
  }
  HRESULT Clear() override {
    _values.clear();
    return S_OK;
  }

 private:
  std::vector<PROPVARIANT> _values;
};

// A held reference to a collection, released with the value.
struct CollectionRef {
  IPortableDevicePropVariantCollection* p = nullptr;
  explicit CollectionRef(IPortableDevicePropVariantCollection* c) : p(c) { p->AddRef(); }
  CollectionRef(const CollectionRef& o) : p(o.p) { p->AddRef(); }
  CollectionRef& operator=(const CollectionRef& o) {
    o.p->AddRef();
    p->Release();
    p = o.p;
    return *this;
  }
  ~CollectionRef() { p->Release(); }
};

class Values : public Counted<IPortableDeviceValues> {
 public:
  using Buffer = std::vector<uint8_t>;
  struct Error {
    HRESULT code;
  };
  using Value = std::variant<std::wstring, ULONG, ULONGLONG, Error, GUID, Buffer, CollectionRef>;

  void Set(REFPROPERTYKEY key, Value value) {
    for (auto& [k, v] : _values)
      if (k == key) {
        v = std::move(value);
        return;
      }
    _values.emplace_back(key, std::move(value));
  }

  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = DWORD(_values.size());
    return S_OK;
  }
  HRESULT GetStringValue(REFPROPERTYKEY key, std::wstring* value) override { return Get(key, value); }
  HRESULT GetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG* value) override { return Get(key, value); }
  HRESULT GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* value) override {
    return Get(key, value);
  }
  HRESULT GetErrorValue(REFPROPERTYKEY key, HRESULT* value) override {
    Error e{};
    const HRESULT hr = value ? Get(key, &e) : E_POINTER;
    if (hr == S_OK) *value = e.code;
    return hr;
  }
  HRESULT GetGuidValue(REFPROPERTYKEY key, GUID* value) override { return Get(key, value); }
  HRESULT GetBufferValue(REFPROPERTYKEY key, std::vector<uint8_t>* value) override { return Get(key, value); }
  HRESULT GetIPortableDevicePropVariantCollectionValue(REFPROPERTYKEY key,
                                                       IPortableDevicePropVariantCollection** value) override {
    if (!value) return E_POINTER;
    for (const auto& [k, v] : _values) {
      if (!(k == key)) continue;
      const CollectionRef* held = std::get_if<CollectionRef>(&v);
      if (!held) return DISP_E_TYPEMISMATCH;
      held->p->AddRef();
      *value = held->p;
      return S_OK;
    }
    return kNotFound;
  }
  HRESULT SetStringValue(REFPROPERTYKEY key, LPCWSTR value) override {
    if (!value) return E_POINTER;
    Set(key, std::wstring(value));
    return S_OK;
  }
  HRESULT SetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG value) override { return Put(key, value); }
  HRESULT SetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG value) override { return Put(key, value); }
  HRESULT SetErrorValue(REFPROPERTYKEY key, HRESULT value) override { return Put(key, Error{value}); }
  HRESULT SetGuidValue(REFPROPERTYKEY key, REFGUID value) override { return Put(key, value); }
  HRESULT SetBufferValue(REFPROPERTYKEY key, const uint8_t* value, DWORD size) override {
    if (!value && size > 0) return E_POINTER;
    return Put(key, Buffer(value, value + size));
  }
  HRESULT SetIPortableDevicePropVariantCollectionValue(REFPROPERTYKEY key,
                                                       IPortableDevicePropVariantCollection* value) override {
    if (!value) return E_POINTER;
    return Put(key, CollectionRef(value));
  }
  HRESULT Clear() override {
    _values.clear();
    return S_OK;
  }

 private:
  template <typename T>
  HRESULT Put(REFPROPERTYKEY key, T value) {
    Set(key, Value(std::move(value)));
    return S_OK;
  }
  template <typename T>
  HRESULT Get(REFPROPERTYKEY key, T* value) {
    if (!value) return E_POINTER;
    for (const auto& [k, v] : _values) {
      if (!(k == key)) continue;
      const T* held = std::get_if<T>(&v);
      if (!held) return DISP_E_TYPEMISMATCH;
      *value = *held;
      return S_OK;
    }
    return kNotFound;
  }

  std::vector<std::pair<PROPERTYKEY, Value>> _values;
};

// The values that an object has, by key.
using Available = std::vector<std::pair<PROPERTYKEY, Values::Value>>;

void DescribeObject(const wpd::MtpObject& o, Available& out) {
  const std::wstring name = Utf8ToWide(o.name);
  out.emplace_back(WPD_OBJECT_NAME, name);
  out.emplace_back(WPD_OBJECT_ORIGINAL_FILE_NAME, name);
  out.emplace_back(WPD_OBJECT_PARENT_ID, o.parent ? ObjectId(o.parent) : StorageObjectId(o.storageId));
  out.emplace_back(WPD_OBJECT_CONTENT_TYPE, o.folder ? WPD_CONTENT_TYPE_FOLDER : WPD_CONTENT_TYPE_GENERIC_FILE);
  if (!o.folder) out.emplace_back(WPD_OBJECT_SIZE, ULONGLONG(o.size));
}

void DescribeStorage(const wpd::MtpStorage& s, Available& out) {
  if (s.description) out.emplace_back(WPD_OBJECT_NAME, Utf8ToWide(*s.description));
  if (s.maxCapacity) out.emplace_back(WPD_STORAGE_CAPACITY, ULONGLONG(*s.maxCapacity));
  if (s.freeSpaceInBytes) out.emplace_back(WPD_STORAGE_FREE_SPACE_IN_BYTES, ULONGLONG(*s.freeSpaceInBytes));
  out.emplace_back(WPD_OBJECT_CONTENT_TYPE, WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT);
}

void DescribeDevice(const wpd::MtpDeviceInfo& d, Available& out) {
  out.emplace_back(WPD_DEVICE_MANUFACTURER, Utf8ToWide(d.manufacturer));
  out.emplace_back(WPD_DEVICE_MODEL, Utf8ToWide(d.model));
  out.emplace_back(WPD_DEVICE_SERIAL_NUMBER, Utf8ToWide(d.serialNumber));
  out.emplace_back(WPD_DEVICE_FIRMWARE_VERSION, Utf8ToWide(d.deviceVersion));
  if (d.friendlyName) out.emplace_back(WPD_DEVICE_FRIENDLY_NAME, Utf8ToWide(*d.friendlyName));
}

// Everything the object that id names has; kNotFound for an object the device does not have.
HRESULT Describe(Connection& connection, const std::wstring& id, Available& out) {
  const Named named = Parse(id);
  switch (named.kind) {
    case Named::kDevice: {
      // The storages are read too, so that a device that does not answer shows as one.
      std::vector<wpd::MtpStorage> storages;
      if (!connection.ReadStorages(storages)) return kNotConnected;
      wpd::MtpDeviceInfo info;
      const HRESULT hr = connection.With([&](wpd::MtpSession& s) { return s.ReadDeviceInfo(info); });
      if (hr == S_OK) DescribeDevice(info, out);
      return hr == kNotConnected ? hr : S_OK;
    }
    case Named::kStorage: {
      std::vector<wpd::MtpStorage> storages;
      if (!connection.ReadStorages(storages)) return kNotConnected;
      for (const auto& s : storages)
        if (s.id == named.number) {
          DescribeStorage(s, out);
          return S_OK;
        }
      return kNotFound;
    }
    case Named::kObject: {
      wpd::MtpObject o;
      const HRESULT hr = connection.With([&](wpd::MtpSession& s) { return s.ReadObject(named.number, o); });
      if (hr == S_OK) DescribeObject(o, out);
      return hr;
    }
    default:
      return kNotFound;
  }
}

class Properties : public Counted<IPortableDeviceProperties> {
 public:
  explicit Properties(std::shared_ptr<Connection> connection) : _connection(std::move(connection)) {}

  HRESULT GetValues(LPCWSTR objectId, IPortableDeviceKeyCollection* keys,
                    IPortableDeviceValues** values) override {
    if (values) *values = nullptr;
    if (!objectId || !keys || !values) return E_POINTER;
    Available available;
    const HRESULT hr = Describe(*_connection, objectId, available);
    if (FAILED(hr)) return hr;

    auto* out = new Values;
    DWORD count = 0;
    keys->GetCount(&count);
    bool all = true;
    for (DWORD i = 0; i < count; ++i) {
      PROPERTYKEY key{};
      keys->GetAt(i, &key);
      bool found = false;
      for (const auto& [k, v] : available)
        if (k == key) {
          out->Set(key, v);
          found = true;
        }
      all = all && found;
    }
    *values = out;
    return all ? S_OK : S_FALSE;
  }

 private:
  std::shared_ptr<Connection> _connection;
};

class ObjectIds : public Counted<IEnumPortableDeviceObjectIDs> {
 public:
  explicit ObjectIds(std::vector<std::wstring> ids) : _ids(std::move(ids)) {}

  HRESULT Next(ULONG count, std::wstring* ids, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!ids && count > 0) return E_POINTER;
    ULONG n = 0;
    for (; n < count && _next < _ids.size(); ++n) ids[n] = _ids[_next++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::wstring> _ids;
  size_t _next = 0;
};

// The storage and folder handle of a storage or folder id (handle 0 for a storage's root);
// kNotFound for anything else.
HRESULT Folder(Connection& connection, const std::wstring& id, uint32_t& storageId, uint32_t& handle) {
  const Named named = Parse(id);
  if (named.kind == Named::kStorage) {
    std::vector<wpd::MtpStorage> storages;
    if (!connection.ReadStorages(storages)) return kNotConnected;
    for (const auto& s : storages)
      if (s.id == named.number) {
        storageId = s.id;
        handle = 0;
        return S_OK;
      }
    return kNotFound;
  }
  if (named.kind != Named::kObject) return kNotFound;
  wpd::MtpObject o;
  const HRESULT hr = connection.With([&](wpd::MtpSession& s) { return s.ReadObject(named.number, o); });
  if (FAILED(hr)) return hr;
  if (!o.folder) return kNotFound;
  storageId = o.storageId;
  handle = o.handle;
  return S_OK;
}

class Content : public Counted<IPortableDeviceContent> {
 public:
  explicit Content(std::shared_ptr<Connection> connection) : _connection(std::move(connection)) {}

  HRESULT EnumObjects(DWORD, LPCWSTR parentObjectId, IPortableDeviceValues*,
                      IEnumPortableDeviceObjectIDs** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    if (!parentObjectId || !enumerator) return E_POINTER;
    const std::wstring parent = parentObjectId;
    std::vector<std::wstring> children;
    if (parent == WPD_DEVICE_OBJECT_ID) {
      std::vector<wpd::MtpStorage> storages;
      if (!_connection->ReadStorages(storages)) return kNotConnected;
      for (const auto& s : storages) children.push_back(StorageObjectId(s.id));
    } else {
      const Named named = Parse(parent);
      uint32_t storageId = 0, handle = 0;
      HRESULT hr = Folder(*_connection, parent, storageId, handle);
      if (hr == kNotFound && named.kind == Named::kObject) {
        // A file: it is there, with nothing below it.
        wpd::MtpObject file;
        hr = _connection->With([&](wpd::MtpSession& s) { return s.ReadObject(named.number, file); });
        if (FAILED(hr)) return hr;
        *enumerator = new ObjectIds({});
        return S_OK;
      }
      if (FAILED(hr)) return hr;
      std::vector<wpd::MtpObject> objects;
      hr = _connection->With([&](wpd::MtpSession& s) { return s.ReadObjects(storageId, handle, objects); });
      if (FAILED(hr)) return hr;
      for (const auto& o : objects) children.push_back(ObjectId(o.handle));
    }
    *enumerator = new ObjectIds(std::move(children));
    return S_OK;
  }

  HRESULT Properties(IPortableDeviceProperties** properties) override {
    if (!properties) return E_POINTER;
    *properties = new class Properties(_connection);
    return S_OK;
  }

  HRESULT CreateObjectWithPropertiesOnly(IPortableDeviceValues* values, std::wstring* objectId) override {
    if (!values) return E_POINTER;
    std::wstring parent, name;
    GUID type{};
    if (FAILED(values->GetStringValue(WPD_OBJECT_PARENT_ID, &parent))) return E_INVALIDARG;
    if (FAILED(values->GetStringValue(WPD_OBJECT_NAME, &name)) &&
        FAILED(values->GetStringValue(WPD_OBJECT_ORIGINAL_FILE_NAME, &name)))
      return E_INVALIDARG;
    if (name.empty()) return E_INVALIDARG;
    if (FAILED(values->GetGuidValue(WPD_OBJECT_CONTENT_TYPE, &type)) || !IsEqualGUID(type, WPD_CONTENT_TYPE_FOLDER))
      return E_NOTIMPL;
    uint32_t storageId = 0, folder = 0, created = 0;
    HRESULT hr = Folder(*_connection, parent, storageId, folder);
    if (FAILED(hr)) return hr;
    hr = _connection->With(
        [&](wpd::MtpSession& s) { return s.CreateFolder(storageId, folder, WideToUtf8(name), created); });
    if (SUCCEEDED(hr) && objectId) *objectId = ObjectId(created);
    return hr;
  }

 private:
  std::shared_ptr<Connection> _connection;
};

// The hexadecimal number after "VID_" or "PID_" (any case) in the id; false when absent.
bool HexAfter(const std::wstring& id, const wchar_t* tag, uint16_t& out) {
  std::wstring upper = id;
  for (wchar_t& c : upper) c = wchar_t(std::towupper(c));
  const size_t at = upper.find(tag);
  if (at == std::wstring::npos) return false;
  uint32_t value = 0;
  size_t digits = 0;
  for (size_t i = at + 4; i < upper.size() && digits < 4 && std::iswxdigit(upper[i]); ++i, ++digits)
    value = value * 16 + uint32_t(upper[i] <= L'9' ? upper[i] - L'0' : upper[i] - L'A' + 10);
  if (digits == 0) return false;
  out = uint16_t(value);
  return true;
}

// The commands that a device runs, each filling its results.
HRESULT DeleteObjects(Connection& connection, IPortableDeviceValues* parameters, Values& results) {
  IPortableDevicePropVariantCollection* ids = nullptr;
  if (FAILED(parameters->GetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_OBJECT_MANAGEMENT_OBJECT_IDS,
                                                                      &ids)))
    return E_INVALIDARG;
  ULONG options = PORTABLE_DEVICE_DELETE_NO_RECURSION;
  parameters->GetUnsignedIntegerValue(WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_OPTIONS, &options);
  auto* each = new PropVariantCollection;
  HRESULT overall = S_OK;
  DWORD count = 0;
  ids->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    PROPVARIANT id;
    ids->GetAt(i, &id);
    const Named named = id.vt == VT_LPWSTR ? Parse(id.text) : Named{};
    HRESULT hr = kNotFound;
    if (named.kind == Named::kDevice || named.kind == Named::kStorage) {
      // The device and its storages are not objects that can go.
      hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    } else if (named.kind == Named::kObject) {
      hr = connection.With([&](wpd::MtpSession& s) {
        wpd::MtpObject o;
        HRESULT found = s.ReadObject(named.number, o);
        if (FAILED(found)) return found;
        if (o.folder && options != PORTABLE_DEVICE_DELETE_WITH_RECURSION) {
          std::vector<wpd::MtpObject> inside;
          found = s.ReadObjects(o.storageId, o.handle, inside);
          if (FAILED(found)) return found;
          if (!inside.empty()) return E_WPD_FOLDER_NOT_EMPTY;
        }
        return s.DeleteObject(named.number);
      });
    }
    PROPVARIANT result;
    result.vt = VT_ERROR;
    result.scode = hr;
    each->Add(&result);
    if (FAILED(hr) && overall == S_OK) overall = hr;
  }
  ids->Release();
  results.SetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_OBJECT_MANAGEMENT_DELETE_RESULTS, each);
  each->Release();
  return overall;
}

HRESULT VendorExtensionDescription(Connection& connection, Values& results) {
  wpd::MtpDeviceInfo info;
  const HRESULT hr = connection.With([&](wpd::MtpSession& s) { return s.ReadDeviceInfo(info); });
  if (SUCCEEDED(hr))
    results.SetStringValue(WPD_PROPERTY_MTP_EXT_VENDOR_EXTENSION_DESCRIPTION,
                           Utf8ToWide(info.vendorExtensionDesc).c_str());
  return hr;
}

HRESULT BeginWrite(Connection& connection, IPortableDeviceValues* parameters, Values& results) {
  ULONG code = 0;
  ULONGLONG total = 0;
  if (FAILED(parameters->GetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_OPERATION_CODE, &code)) || code > 0xFFFF)
    return E_INVALIDARG;
  parameters->GetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE, &total);
  PendingWrite write;
  write.operation.code = uint16_t(code);
  write.total = total;
  IPortableDevicePropVariantCollection* params = nullptr;
  if (SUCCEEDED(parameters->GetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS,
                                                                         &params))) {
    DWORD count = 0;
    params->GetCount(&count);
    bool numbers = true;
    for (DWORD i = 0; i < count; ++i) {
      PROPVARIANT p;
      params->GetAt(i, &p);
      numbers = numbers && p.vt == VT_UI4;
      write.operation.params.push_back(p.ulVal);
    }
    params->Release();
    if (!numbers) return E_INVALIDARG;
  }
  if (write.operation.params.size() > 5) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(connection.lock);
  if (!connection.session) return kNotConnected;
  const std::wstring context = L"transfer-" + std::to_wstring(connection.nextContext++);
  connection.writes[context] = std::move(write);
  results.SetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.c_str());
  return S_OK;
}

HRESULT WriteData(Connection& connection, IPortableDeviceValues* parameters, Values& results) {
  std::wstring context;
  ULONGLONG count = 0;
  std::vector<uint8_t> data;
  if (FAILED(parameters->GetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, &context)) ||
      FAILED(parameters->GetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE, &count)) ||
      FAILED(parameters->GetBufferValue(WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, &data)) || count > data.size())
    return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(connection.lock);
  if (!connection.session) return kNotConnected;
  auto it = connection.writes.find(context);
  if (it == connection.writes.end()) return E_INVALIDARG;
  std::vector<uint8_t>& held = it->second.operation.data;
  // Never more than the total that the operation announced.
  const ULONGLONG room = it->second.total > held.size() ? it->second.total - held.size() : 0;
  const size_t taken = size_t(std::min(count, room));
  held.insert(held.end(), data.begin(), data.begin() + ptrdiff_t(taken));
  results.SetUnsignedLargeIntegerValue(WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN, taken);
  return S_OK;
}

HRESULT EndWrite(Connection& connection, IPortableDeviceValues* parameters, Values& results) {
  std::wstring context;
  if (FAILED(parameters->GetStringValue(WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, &context))) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(connection.lock);
  if (!connection.session) return kNotConnected;
  auto it = connection.writes.find(context);
  if (it == connection.writes.end()) return E_INVALIDARG;
  PendingWrite write = std::move(it->second);
  connection.writes.erase(it);
  if (write.operation.data.size() != write.total) return E_INVALIDARG;  // the data phase was not whole
  wpd::MtpResponse response;
  const HRESULT hr = connection.session->WriteOperation(write.operation, response);
  if (FAILED(hr)) return hr;
  results.SetUnsignedIntegerValue(WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, response.code);
  auto* params = new PropVariantCollection;
  for (uint32_t v : response.params) {
    PROPVARIANT p;
    p.vt = VT_UI4;
    p.ulVal = v;
    params->Add(&p);
  }
  results.SetIPortableDevicePropVariantCollectionValue(WPD_PROPERTY_MTP_EXT_RESPONSE_PARAMS, params);
  params->Release();
  return S_OK;
}

class Device : public Counted<IPortableDevice> {
 public:
  HRESULT Open(LPCWSTR deviceId, IPortableDeviceValues*) override {
    if (!deviceId) return E_POINTER;
    if (_connection) return E_WPD_DEVICE_ALREADY_OPENED;
    uint16_t vendor = 0, product = 0;
    if (!HexAfter(deviceId, L"VID_", vendor) || !HexAfter(deviceId, L"PID_", product)) return E_INVALIDARG;
    std::shared_ptr<wpd::MtpSession> session = wpd::CurrentSource()->Open(vendor, product);
    if (!session) return kNotFound;
    _connection = std::make_shared<Connection>();
    _connection->session = std::move(session);
    return S_OK;
  }

  HRESULT Content(IPortableDeviceContent** content) override {
    if (!content) return E_POINTER;
    *content = nullptr;
    if (!_connection) return E_WPD_DEVICE_NOT_OPEN;
    *content = new class Content(_connection);
    return S_OK;
  }

  HRESULT Close() override {
    if (!_connection) return E_WPD_DEVICE_NOT_OPEN;
    std::shared_ptr<wpd::MtpSession> ended;
    {
      std::lock_guard<std::mutex> hold(_connection->lock);
      ended = std::move(_connection->session);
      _connection->writes.clear();
    }
    _connection.reset();
    return S_OK;
  }

  HRESULT SendCommand(DWORD, IPortableDeviceValues* parameters, IPortableDeviceValues** results) override {
    if (!parameters || !results) return E_POINTER;
    *results = nullptr;
    GUID category{};
    ULONG id = 0;
    if (FAILED(parameters->GetGuidValue(WPD_PROPERTY_COMMON_COMMAND_CATEGORY, &category)) ||
        FAILED(parameters->GetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, &id)))
      return E_INVALIDARG;
    if (!_connection) return E_WPD_DEVICE_NOT_OPEN;
    const PROPERTYKEY command{category, id};
    auto* out = new Values;
    out->SetGuidValue(WPD_PROPERTY_COMMON_COMMAND_CATEGORY, category);
    out->SetUnsignedIntegerValue(WPD_PROPERTY_COMMON_COMMAND_ID, id);
    HRESULT hr = E_NOTIMPL;
    if (command == WPD_COMMAND_OBJECT_MANAGEMENT_DELETE_OBJECTS)
      hr = DeleteObjects(*_connection, parameters, *out);
    else if (command == WPD_COMMAND_MTP_EXT_GET_VENDOR_EXTENSION_DESCRIPTION)
      hr = VendorExtensionDescription(*_connection, *out);
    else if (command == WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE)
      hr = BeginWrite(*_connection, parameters, *out);
    else if (command == WPD_COMMAND_MTP_EXT_WRITE_DATA)
      hr = WriteData(*_connection, parameters, *out);
    else if (command == WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER)
      hr = EndWrite(*_connection, parameters, *out);
    out->SetErrorValue(WPD_PROPERTY_COMMON_HRESULT, hr);
    *results = out;
    return S_OK;
  }

  ~Device() override {
    if (_connection) Close();
  }

 private:
  std::shared_ptr<Connection> _connection;
};

}  // namespace

void PropVariantInit(PROPVARIANT* value) {
  if (value) *value = PROPVARIANT{};
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_POINTER;
  *value = PROPVARIANT{};
  return S_OK;
}

HRESULT CreatePortableDevice(IPortableDevice** device) {
  if (!device) return E_POINTER;
  *device = new Device;
  return S_OK;
}

HRESULT CreatePortableDeviceKeyCollection(IPortableDeviceKeyCollection** keys) {
  if (!keys) return E_POINTER;
  *keys = new KeyCollection;
  return S_OK;
}

HRESULT CreatePortableDeviceValues(IPortableDeviceValues** values) {
  if (!values) return E_POINTER;
  *values = new Values;
  return S_OK;
}

HRESULT CreatePortableDevicePropVariantCollection(IPortableDevicePropVariantCollection** collection) {
  if (!collection) return E_POINTER;
  *collection = new PropVariantCollection;
  return S_OK;
}

}  // namespace win
