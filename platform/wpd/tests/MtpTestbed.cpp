#include "platform/wpd/tests/MtpTestbed.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wpdtest {
namespace {

using Bytes = std::vector<uint8_t>;

// The device node and sysfs entry of the made-up phone.
constexpr const char* kDevNode = "/dev/bus/usb/001/007";
constexpr uint8_t kBulkIn = 0x81, kBulkOut = 0x02, kInterrupt = 0x83;

// PTP container types, operation and response codes.
constexpr uint16_t kCommandBlock = 1, kDataBlock = 2, kResponseBlock = 3;
constexpr uint16_t kGetDeviceInfo = 0x1001, kOpenSession = 0x1002, kCloseSession = 0x1003,
                   kGetStorageIDs = 0x1004, kGetStorageInfo = 0x1005, kGetObjectHandles = 0x1007,
                   kGetObjectInfo = 0x1008, kDeleteObject = 0x100B, kSendObjectInfo = 0x100C;
constexpr uint16_t kOk = 0x2001, kGeneralError = 0x2002, kSessionNotOpen = 0x2003, kOperationNotSupported = 0x2005,
                   kInvalidStorageId = 0x2008, kInvalidObjectHandle = 0x2009, kInvalidParentObject = 0x201A;
// Object formats and the association type of a folder.
constexpr uint16_t kFormatUndefined = 0x3000, kFormatAssociation = 0x3001, kGenericFolder = 0x0001;

void Put16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The ASCII of a PTP string at p (count, then UTF-16 units with the NUL); empty when it does
// not fit in the size left.
std::string GetString(const uint8_t* p, size_t left) {
  if (left < 1) return {};
  const size_t units = p[0];
  if (units == 0 || left < 1 + 2 * units) return {};
  std::string ascii;
  for (size_t i = 0; i + 1 < units; ++i) ascii += char(p[1 + 2 * i]);
  return ascii;
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A PTP string: the count of UTF-16 units with the terminating NUL, then the units; an empty
// string is the count 0 alone.
void PutString(Bytes& b, const std::string& ascii) {
  if (ascii.empty()) {
    b.push_back(0);
    return;
  }
  b.push_back(uint8_t(ascii.size() + 1));
  for (char c : ascii) Put16(b, uint8_t(c));
  Put16(b, 0);
}
void PutArray16(Bytes& b, const std::vector<uint16_t>& values) {
  Put32(b, uint32_t(values.size()));
  for (uint16_t v : values) Put16(b, v);
}

// A container: length, type, code, transaction id, then the payload.
Bytes Container(uint16_t type, uint16_t code, uint32_t transaction, const Bytes& payload) {
  Bytes b;
  Put32(b, uint32_t(12 + payload.size()));
  Put16(b, type);
  Put16(b, code);
  Put32(b, transaction);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// A USB string descriptor from ASCII text.
Bytes StringDescriptor(const std::string& ascii) {
  Bytes b = {uint8_t(2 + 2 * ascii.size()), 3};
  for (char c : ascii) Put16(b, uint8_t(c));
  return b;
}

// The device: one configuration with one interface of the still-image class (PTP), named "MTP"
// (string 4), with its bulk-in, bulk-out and interrupt endpoints.
Bytes DeviceDescriptor() {
  Bytes d = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
  Put16(d, MtpTestbed::kVendorId);
  Put16(d, MtpTestbed::kProductId);
  Put16(d, 0x0400);
  d.insert(d.end(), {1, 2, 3, 1});
  return d;
}
Bytes ConfigDescriptor() {
  Bytes c = {9, 2, 0, 0, 1, 1, 0, 0x80, 250};
  c.insert(c.end(), {9, 4, 0, 0, 3, 6, 1, 1, 4});
  c.insert(c.end(), {7, 5, kBulkIn, 2, 0x00, 0x02, 0});
  c.insert(c.end(), {7, 5, kBulkOut, 2, 0x00, 0x02, 0});
  c.insert(c.end(), {7, 5, kInterrupt, 3, 28, 0, 6});
  c[2] = uint8_t(c.size());
  return c;
}
const char* const kStrings[] = {nullptr, "Kelda Test", "Test Phone", "R5CT0000001", "MTP"};

std::string Hex(const Bytes& b) {
  std::string s;
  char two[3];
  for (uint8_t v : b) {
    std::snprintf(two, sizeof two, "%02x", v);
    s += two;
  }
  return s;
}

}  // namespace

// One submitted URB: the client's record and its buffer, resolved into this process.
struct MtpTestbed::Urb {
  UMockdevIoctlData* record = nullptr;
  UMockdevIoctlData* buffer = nullptr;
  usbdevfs_urb* Fields() const { return reinterpret_cast<usbdevfs_urb*>(record->data); }
  ~Urb() {
    if (buffer) g_object_unref(buffer);
    if (record) g_object_unref(record);
  }
};

MtpTestbed::MtpTestbed(std::vector<PhoneStorage> storages, std::vector<PhoneObject> objects, std::string description)
    : _storages(std::move(storages)), _objects(std::move(objects)), _description(std::move(description)) {
  _testbed = umockdev_testbed_new();
  if (!_testbed) {
    _problem = "umockdev cannot make a testbed here";
    return;
  }
  _handler = umockdev_ioctl_base_new();
  g_signal_connect_after(_handler, "handle-ioctl", G_CALLBACK(&MtpTestbed::OnIoctl), this);
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(_testbed, kDevNode, _handler, &error)) {
    _problem = std::string("umockdev cannot serve a device node: ") + (error ? error->message : "?");
    g_clear_error(&error);
    return;
  }
  Bytes descriptors = DeviceDescriptor();
  const Bytes config = ConfigDescriptor();
  descriptors.insert(descriptors.end(), config.begin(), config.end());
  const std::string device =
      "P: /devices/pci0000:00/0000:00:14.0/usb1/1-7\nN: bus/usb/001/007\nE: DEVNAME=/dev/bus/usb/001/007\n"
      "E: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=007\nE: MAJOR=189\nE: MINOR=6\n"
      "E: SUBSYSTEM=usb\nA: busnum=1\nA: devnum=7\nA: speed=480\nA: bConfigurationValue=1\n"
      "A: idVendor=2f1a\nA: idProduct=0a43\nH: descriptors=" +
      Hex(descriptors) + "\n";
  if (!umockdev_testbed_add_from_string(_testbed, device.c_str(), &error)) {
    _problem = std::string("umockdev refused the device: ") + (error ? error->message : "?");
    g_clear_error(&error);
  }
}

std::string MtpTestbed::ReadAll(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int MtpTestbed::RunPreloaded(const std::string& command, const std::string& log) {
  const std::string line =
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" timeout 120 umockdev-wrapper " + command +
      " > '" + log + "' 2>&1";
  return std::system(line.c_str());
}

std::string MtpTestbed::Unavailable(const std::string& log) const {
  if (!_problem.empty()) return _problem;
  // The preload library must show the testbed's sysfs to a child before anything is tried.
  if (RunPreloaded("sh -c 'test -e /sys/bus/usb/devices/1-7/descriptors'", log) != 0)
    return "umockdev's preload library does not take effect here: " + ReadAll(log);
  return "";
}

MtpTestbed::~MtpTestbed() {
  if (_testbed && _handler) umockdev_testbed_detach_ioctl(_testbed, kDevNode, nullptr);
  if (_handler) g_object_unref(_handler);
  if (_testbed) g_object_unref(_testbed);
  std::lock_guard<std::mutex> hold(_lock);
  for (Urb* u : _waitingIn) delete u;
  for (Urb* u : _done) delete u;
}

std::vector<uint16_t> MtpTestbed::Operations() {
  std::lock_guard<std::mutex> hold(_lock);
  return _operations;
}

std::vector<std::string> MtpTestbed::Unknown() {
  std::lock_guard<std::mutex> hold(_lock);
  return _unknown;
}

std::vector<PhoneObject> MtpTestbed::Objects() {
  std::lock_guard<std::mutex> hold(_lock);
  return _objects;
}

int MtpTestbed::OnIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self) {
  return static_cast<MtpTestbed*>(self)->Handle(client) ? TRUE : FALSE;
}

bool MtpTestbed::Handle(_UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard<std::mutex> hold(_lock);
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
      *reinterpret_cast<uint32_t*>(caps->data) =
          USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
          USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
      g_object_unref(caps);
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
      // No kernel driver holds the interface.
      umockdev_ioctl_client_complete(client, -1, ENODATA);
      return true;
    case USBDEVFS_SUBMITURB:
      Submit(client, arg);
      return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
      if (_done.empty()) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return true;
      }
      Urb* urb = _done.front();
      _done.erase(_done.begin());
      UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
      umockdev_ioctl_data_set_ptr(pointer, 0, urb->record);
      umockdev_ioctl_client_complete(client, 0, 0);
      g_object_unref(pointer);
      delete urb;
      return true;
    }
    case USBDEVFS_DISCARDURB: {
      const gulong address = gulong(*reinterpret_cast<void**>(arg->data));
      auto it = std::find_if(_waitingIn.begin(), _waitingIn.end(),
                             [&](Urb* u) { return u->record->client_addr == address; });
      if (it == _waitingIn.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
      }
      (*it)->Fields()->status = -ENOENT;
      (*it)->Fields()->actual_length = 0;
      _done.push_back(*it);
      _waitingIn.erase(it);
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    }
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "ioctl 0x%lx", request);
      _unknown.push_back(text);
      return false;
    }
  }
}

void MtpTestbed::Submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg) {
  auto* urb = new Urb;
  urb->record = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  usbdevfs_urb* f = urb->Fields();
  urb->buffer =
      umockdev_ioctl_data_resolve(urb->record, offsetof(usbdevfs_urb, buffer), f->buffer_length, nullptr);
  f->status = 0;
  f->actual_length = 0;
  if (f->type == USBDEVFS_URB_TYPE_CONTROL) {
    Control(*urb);
    _done.push_back(urb);
  } else if (f->type == USBDEVFS_URB_TYPE_BULK && f->endpoint == kBulkOut) {
    BulkOut(urb->buffer->data, size_t(f->buffer_length));
    f->actual_length = f->buffer_length;
    _done.push_back(urb);
    FeedWaitingIn();
  } else if (f->endpoint == kBulkIn || f->endpoint == kInterrupt) {
    _waitingIn.push_back(urb);
    FeedWaitingIn();
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "URB type %d endpoint 0x%02x", f->type, f->endpoint);
    _unknown.push_back(text);
    f->status = -EPIPE;
    _done.push_back(urb);
  }
  umockdev_ioctl_client_complete(client, 0, 0);
}

// A control transfer: the setup packet, then room for the answer.
void MtpTestbed::Control(Urb& urb) {
  usbdevfs_urb* f = urb.Fields();
  uint8_t* b = urb.buffer->data;
  const uint8_t requestType = b[0], request = b[1];
  const uint16_t value = Get16(b + 2), length = Get16(b + 6);
  Bytes answer;
  bool stall = false;
  if (requestType == 0x80 && request == 6) {  // GET_DESCRIPTOR
    const uint8_t type = uint8_t(value >> 8), index = uint8_t(value);
    if (type == 1) {
      answer = DeviceDescriptor();
    } else if (type == 2 && index == 0) {
      answer = ConfigDescriptor();
    } else if (type == 3 && index == 0) {
      answer = {4, 3, 0x09, 0x04};  // English (United States)
    } else if (type == 3 && index < sizeof kStrings / sizeof kStrings[0]) {
      answer = StringDescriptor(kStrings[index]);
    } else {
      stall = true;
    }
  } else if ((requestType & 0x80) && request == 0) {  // GET_STATUS
    answer = {0, 0};
  } else if (requestType == 0xA1 && request == 0x67) {  // the still-image class's device status
    answer = {4, 0, uint8_t(kOk), uint8_t(kOk >> 8)};
  } else if (!(requestType & 0x80) && (requestType & 0x60) != 0x40) {
    // Standard and class requests without data (SET_FEATURE, CLEAR_FEATURE, reset, cancel).
  } else {
    stall = true;
  }
  if (stall) {
    f->status = -EPIPE;
    return;
  }
  const size_t n = std::min<size_t>({answer.size(), length, size_t(f->buffer_length) - 8});
  std::memcpy(b + 8, answer.data(), n);
  f->actual_length = int(n);
}

// A command container from the host: its answer (a data container where the operation has
// one, then the response) goes to the bulk-in queue.
void MtpTestbed::Command(const uint8_t* data, size_t size) {
  if (size < 12 || Get16(data + 4) != kCommandBlock) {
    _unknown.push_back("a bulk-out transfer that is no command");
    return;
  }
  const uint16_t code = Get16(data + 6);
  const uint32_t transaction = Get32(data + 8);
  std::vector<uint32_t> params;
  for (size_t at = 12; at + 4 <= size && params.size() < 5; at += 4) params.push_back(Get32(data + at));
  _operations.push_back(code);
  uint16_t result = kOk;
  Bytes payload;
  bool hasData = false;
  switch (code) {
    case kGetDeviceInfo:
      Put16(payload, 100);     // standard version
      Put32(payload, 6);       // MTP vendor extension
      Put16(payload, 100);     // its version
      PutString(payload, _description);
      Put16(payload, 0);       // functional mode
      PutArray16(payload, {kGetDeviceInfo, kOpenSession, kCloseSession, kGetStorageIDs, kGetStorageInfo,
                           kGetObjectHandles, kGetObjectInfo, kDeleteObject, kSendObjectInfo});
      PutArray16(payload, {});  // events
      PutArray16(payload, {});  // device properties
      PutArray16(payload, {});  // capture formats
      PutArray16(payload, {});  // playback formats
      PutString(payload, kStrings[1]);
      PutString(payload, kStrings[2]);
      PutString(payload, "1.0");
      PutString(payload, kStrings[3]);
      hasData = true;
      break;
    case kOpenSession:
      _sessionOpen = true;
      break;
    case kCloseSession:
      result = _sessionOpen ? kOk : kSessionNotOpen;
      _sessionOpen = false;
      break;
    case kGetStorageIDs:
      if (!_sessionOpen) {
        result = kSessionNotOpen;
        break;
      }
      Put32(payload, uint32_t(_storages.size()));
      for (const auto& s : _storages) Put32(payload, s.id);
      hasData = true;
      break;
    case kGetStorageInfo: {
      const PhoneStorage* storage = nullptr;
      for (const auto& s : _storages)
        if (!params.empty() && s.id == params[0]) storage = &s;
      if (!_sessionOpen) {
        result = kSessionNotOpen;
      } else if (!storage) {
        result = kInvalidStorageId;
      } else {
        Put16(payload, storage->storageType);
        Put16(payload, 2);  // generic hierarchical file system
        Put16(payload, 0);  // read-write
        Put64(payload, storage->maxCapacity);
        Put64(payload, storage->freeSpace);
        Put32(payload, 0xFFFFFFFF);  // free space in objects: not used
        PutString(payload, storage->description);
        PutString(payload, "");
        hasData = true;
      }
      break;
    }
    case kGetObjectHandles: {
      // Storage, format (0: any), parent (0xFFFFFFFF: the root).
      if (!_sessionOpen) {
        result = kSessionNotOpen;
        break;
      }
      const uint32_t storage = params.size() > 0 ? params[0] : 0;
      const uint32_t parent = params.size() > 2 && params[2] != 0xFFFFFFFF ? params[2] : 0;
      std::vector<uint32_t> handles;
      for (const auto& o : _objects)
        if ((storage == 0xFFFFFFFF || o.storageId == storage) && o.parent == parent) handles.push_back(o.handle);
      Put32(payload, uint32_t(handles.size()));
      for (uint32_t h : handles) Put32(payload, h);
      hasData = true;
      break;
    }
    case kGetObjectInfo: {
      const PhoneObject* object = nullptr;
      for (const auto& o : _objects)
        if (!params.empty() && o.handle == params[0]) object = &o;
      if (!_sessionOpen) {
        result = kSessionNotOpen;
      } else if (!object) {
        result = kInvalidObjectHandle;
      } else {
        Put32(payload, object->storageId);
        Put16(payload, object->folder ? kFormatAssociation : kFormatUndefined);
        Put16(payload, 0);  // no protection
        Put32(payload, object->size);
        Put16(payload, 0);  // no thumbnail
        for (int i = 0; i < 6; ++i) Put32(payload, 0);
        Put32(payload, object->parent);
        Put16(payload, object->folder ? kGenericFolder : 0);
        Put32(payload, 0);
        Put32(payload, 0);
        PutString(payload, object->name);
        PutString(payload, "");
        PutString(payload, "");
        PutString(payload, "");
        hasData = true;
      }
      break;
    }
    case kDeleteObject: {
      const uint32_t handle = params.empty() ? 0 : params[0];
      auto it = std::find_if(_objects.begin(), _objects.end(), [&](const PhoneObject& o) { return o.handle == handle; });
      if (!_sessionOpen) {
        result = kSessionNotOpen;
      } else if (it == _objects.end()) {
        result = kInvalidObjectHandle;
      } else {
        // A folder goes with everything below it.
        std::vector<uint32_t> gone = {handle};
        for (size_t i = 0; i < gone.size(); ++i)
          for (const auto& o : _objects)
            if (o.parent == gone[i]) gone.push_back(o.handle);
        _objects.erase(std::remove_if(_objects.begin(), _objects.end(),
                                      [&](const PhoneObject& o) {
                                        return std::find(gone.begin(), gone.end(), o.handle) != gone.end();
                                      }),
                       _objects.end());
      }
      break;
    }
    case kSendObjectInfo:
      // The object's dataset comes as the next container; the response waits for it.
      _pendingData.push_back({code, transaction, params, {}});
      return;
    default:
      result = kOperationNotSupported;
      break;
  }
  if (hasData) _in.push_back(Container(kDataBlock, code, transaction, payload));
  _in.push_back(Container(kResponseBlock, result, transaction, {}));
}

// A bulk-out transfer: a command, or (part of) the data container of the command waiting.
void MtpTestbed::BulkOut(const uint8_t* data, size_t size) {
  if (_pendingData.empty()) {
    Command(data, size);
    return;
  }
  PendingData& pending = _pendingData.front();
  pending.bytes.insert(pending.bytes.end(), data, data + size);
  if (pending.bytes.size() < 12 || pending.bytes.size() < Get32(pending.bytes.data())) return;
  std::vector<uint32_t> answer;
  uint16_t result = kGeneralError;
  if (Get16(pending.bytes.data() + 4) != kDataBlock) {
    _unknown.push_back("a data phase that is no data container");
  } else if (!_sessionOpen) {
    result = kSessionNotOpen;
  } else {
    // SendObjectInfo's parameters: the storage and the parent (0xFFFFFFFF: the root).
    answer = pending.params;
    result = NewFolder(pending.bytes.data() + 12, pending.bytes.size() - 12, answer);
  }
  Bytes payload;
  for (uint32_t v : answer) Put32(payload, v);
  _in.push_back(Container(kResponseBlock, result, pending.transaction, result == kOk ? payload : Bytes{}));
  _pendingData.clear();
}

// An ObjectInfo dataset that SendObjectInfo brought: only folders are made (a file would need
// its SendObject). params gets the storage, the parent and the new handle.
uint16_t MtpTestbed::NewFolder(const uint8_t* info, size_t size, std::vector<uint32_t>& params) {
  if (size < 53 || params.size() < 2) return kGeneralError;
  if (Get16(info + 4) != kFormatAssociation) return kOperationNotSupported;
  PhoneObject folder{_nextHandle++, params[0], params[1] == 0xFFFFFFFF ? 0 : params[1], GetString(info + 52, size - 52),
                     true, 0};
  bool storage = false;
  for (const auto& s : _storages) storage = storage || s.id == folder.storageId;
  if (!storage) return kInvalidStorageId;
  bool parent = folder.parent == 0;
  for (const auto& o : _objects) parent = parent || (o.handle == folder.parent && o.folder);
  if (!parent) return kInvalidParentObject;
  if (folder.name.empty()) return kGeneralError;
  _objects.push_back(folder);
  params = {folder.storageId, folder.parent == 0 ? 0xFFFFFFFF : folder.parent, folder.handle};
  return kOk;
}

// Hands the queued containers to the waiting bulk-in URBs, one container (or what fits of it)
// per transfer, as a device ends each container with a short packet.
void MtpTestbed::FeedWaitingIn() {
  for (auto it = _waitingIn.begin(); it != _waitingIn.end() && !_in.empty();) {
    Urb* urb = *it;
    usbdevfs_urb* f = urb->Fields();
    if (f->endpoint != kBulkIn) {
      ++it;
      continue;
    }
    const Bytes& front = _in.front();
    const size_t n = std::min(front.size() - _inOffset, size_t(f->buffer_length));
    std::memcpy(urb->buffer->data, front.data() + _inOffset, n);
    f->actual_length = int(n);
    _inOffset += n;
    if (_inOffset == front.size()) {
      _in.erase(_in.begin());
      _inOffset = 0;
    }
    _done.push_back(urb);
    it = _waitingIn.erase(it);
  }
}

}  // namespace wpdtest
