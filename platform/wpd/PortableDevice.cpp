#include "platform/wpd/PortableDevice.h"

#include <atomic>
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

 private:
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

// The open session of a device, shared by the device and the objects it gave out. Close
// drops the session; the objects then find none.
struct Connection {
  std::mutex lock;
  std::shared_ptr<wpd::MtpSession> session;

  bool ReadStorages(std::vector<wpd::MtpStorage>& out) {
    std::lock_guard<std::mutex> hold(lock);
    return session && session->ReadStorages(out);
  }
};

std::wstring StorageObjectId(uint32_t storageId) {
  wchar_t id[16];
  std::swprintf(id, sizeof id / sizeof id[0], L"s%x", storageId);
  return id;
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

class Values : public Counted<IPortableDeviceValues> {
 public:
  using Value = std::variant<std::wstring, ULONGLONG>;

  void Set(REFPROPERTYKEY key, Value value) { _values.emplace_back(key, std::move(value)); }

  HRESULT GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = DWORD(_values.size());
    return S_OK;
  }
  HRESULT GetStringValue(REFPROPERTYKEY key, std::wstring* value) override { return Get(key, value); }
  HRESULT GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* value) override {
    return Get(key, value);
  }

 private:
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

class Properties : public Counted<IPortableDeviceProperties> {
 public:
  explicit Properties(std::shared_ptr<Connection> connection) : _connection(std::move(connection)) {}

  HRESULT GetValues(LPCWSTR objectId, IPortableDeviceKeyCollection* keys,
                    IPortableDeviceValues** values) override {
    if (values) *values = nullptr;
    if (!objectId || !keys || !values) return E_POINTER;
    std::vector<wpd::MtpStorage> storages;
    if (!_connection->ReadStorages(storages)) return kNotConnected;
    const std::wstring id = objectId;
    const wpd::MtpStorage* storage = nullptr;
    for (const auto& s : storages)
      if (StorageObjectId(s.id) == id) storage = &s;
    if (!storage && id != WPD_DEVICE_OBJECT_ID) return kNotFound;

    auto* out = new Values;
    DWORD count = 0;
    keys->GetCount(&count);
    bool all = true;
    for (DWORD i = 0; i < count; ++i) {
      PROPERTYKEY key{};
      keys->GetAt(i, &key);
      bool found = false;
      if (storage) {
        if (key == WPD_OBJECT_NAME && storage->description) {
          out->Set(key, Utf8ToWide(*storage->description));
          found = true;
        } else if (key == WPD_STORAGE_CAPACITY && storage->maxCapacity) {
          out->Set(key, ULONGLONG(*storage->maxCapacity));
          found = true;
        } else if (key == WPD_STORAGE_FREE_SPACE_IN_BYTES && storage->freeSpaceInBytes) {
          out->Set(key, ULONGLONG(*storage->freeSpaceInBytes));
          found = true;
        }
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

class Content : public Counted<IPortableDeviceContent> {
 public:
  explicit Content(std::shared_ptr<Connection> connection) : _connection(std::move(connection)) {}

  HRESULT EnumObjects(DWORD, LPCWSTR parentObjectId, IPortableDeviceValues*,
                      IEnumPortableDeviceObjectIDs** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    if (!parentObjectId || !enumerator) return E_POINTER;
    std::vector<wpd::MtpStorage> storages;
    if (!_connection->ReadStorages(storages)) return kNotConnected;
    const std::wstring parent = parentObjectId;
    std::vector<std::wstring> children;
    bool known = parent == WPD_DEVICE_OBJECT_ID;
    for (const auto& s : storages) {
      const std::wstring id = StorageObjectId(s.id);
      if (parent == WPD_DEVICE_OBJECT_ID) children.push_back(id);
      known = known || id == parent;
    }
    if (!known) return kNotFound;
    *enumerator = new ObjectIds(std::move(children));
    return S_OK;
  }

  HRESULT Properties(IPortableDeviceProperties** properties) override {
    if (!properties) return E_POINTER;
    *properties = new class Properties(_connection);
    return S_OK;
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
    }
    _connection.reset();
    return S_OK;
  }

  ~Device() override {
    if (_connection) Close();
  }

 private:
  std::shared_ptr<Connection> _connection;
};

}  // namespace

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

}  // namespace win
