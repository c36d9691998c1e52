// A phone's MTP interface on a made-up USB device in a umockdev testbed: the device's sysfs
// entry (descriptors, bus and address) and, behind its device node, a PTP responder that
// answers the usbfs requests of whatever opens it in a process preloaded with umockdev (the
// standard control requests for descriptors and status, the bulk transfers of the PTP
// session: GetDeviceInfo, OpenSession, CloseSession, GetStorageIDs, GetStorageInfo, and over
// the objects of its storages GetObjectHandles, GetObjectInfo, DeleteObject and SendObjectInfo
// for a folder). Written from the USB, usbfs and PTP/MTP byte layouts, not from any client's
// code.
//
// The testbed sets UMOCKDEV_DIR in this process's environment, so a child started with the
// umockdev preload library sees the device. The responder runs on umockdev's worker thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

namespace wpdtest {

struct PhoneStorage {
  uint32_t id;
  uint16_t storageType;  // 3 fixed RAM, 4 removable RAM
  uint64_t maxCapacity;
  uint64_t freeSpace;
  std::string description;  // ASCII
};

// A file or folder of a storage.
struct PhoneObject {
  uint32_t handle;
  uint32_t storageId;
  uint32_t parent;  // 0 in the storage's root
  std::string name;  // ASCII
  bool folder;
  uint32_t size;
};

class MtpTestbed {
 public:
  // Ids that libmtp does not know, so that it finds the phone by its interface's name.
  static constexpr uint16_t kVendorId = 0x2F1A;
  static constexpr uint16_t kProductId = 0x0A43;

  // description: the DeviceInfo's vendor extension description (ASCII).
  explicit MtpTestbed(std::vector<PhoneStorage> storages, std::vector<PhoneObject> objects = {},
                      std::string description = "");
  ~MtpTestbed();
  MtpTestbed(const MtpTestbed&) = delete;
  MtpTestbed& operator=(const MtpTestbed&) = delete;

  // Empty when the testbed stands; otherwise why not.
  const std::string& Problem() const { return _problem; }
  // Why the testbed cannot serve a preloaded child here (it does not stand, or the preload
  // library does not show it); empty when it can. log: a scratch file.
  std::string Unavailable(const std::string& log) const;
  // Runs a shell command with umockdev's preload library (ahead of the sanitizers' runtime)
  // for at most 120 s, its output into log; its exit status.
  static int RunPreloaded(const std::string& command, const std::string& log);
  // The whole text of a file.
  static std::string ReadAll(const std::string& file);
  // The operation codes of the PTP commands received, in order.
  std::vector<uint16_t> Operations();
  // usbfs requests that the responder did not know, as text.
  std::vector<std::string> Unknown();
  // The objects now.
  std::vector<PhoneObject> Objects();

 private:
  struct Urb;
  static int OnIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
  bool Handle(_UMockdevIoctlClient* client);
  void Submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
  void Control(Urb& urb);
  void Command(const uint8_t* data, size_t size);
  void BulkOut(const uint8_t* data, size_t size);
  uint16_t NewFolder(const uint8_t* info, size_t size, std::vector<uint32_t>& params);
  void FeedWaitingIn();

  std::vector<PhoneStorage> _storages;
  std::vector<PhoneObject> _objects;
  std::string _description;
  uint32_t _nextHandle = 0x100;
  // SendObjectInfo's command, waiting for its data container.
  struct PendingData {
    uint16_t code = 0;
    uint32_t transaction = 0;
    std::vector<uint32_t> params;
    std::vector<uint8_t> bytes;
  };
  std::vector<PendingData> _pendingData;  // at most one
  std::string _problem;
  _UMockdevTestbed* _testbed = nullptr;
  _UMockdevIoctlBase* _handler = nullptr;

  std::mutex _lock;
  bool _sessionOpen = false;
  std::vector<uint16_t> _operations;
  std::vector<std::string> _unknown;
  std::vector<std::vector<uint8_t>> _in;  // containers for the bulk-in endpoint, in order
  size_t _inOffset = 0;                   // bytes of _in.front() already sent
  std::vector<Urb*> _waitingIn;           // bulk-in and interrupt URBs with nothing to carry yet
  std::vector<Urb*> _done;                // URBs to be reaped, in order
};

}  // namespace wpdtest
