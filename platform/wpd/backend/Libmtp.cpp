// The MTP devices of the machine's USB buses, through libmtp. libmtp finds a device by its
// own list of known ids or, for any other, by an interface that names itself MTP; each
// session is an uncached open of the device (its object tree is never read here).
#include <libmtp.h>

#include <cstdlib>
#include <mutex>

#include "platform/wpd/PortableDevice.h"

namespace win {
namespace wpd {
namespace {

// libmtp's detection and opening walk libusb's device list; one at a time.
std::mutex gDetectLock;

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { LIBMTP_Init(); });
}

class LibmtpSession : public MtpSession {
 public:
  explicit LibmtpSession(LIBMTP_mtpdevice_t* device) : _device(device) {}
  ~LibmtpSession() override { LIBMTP_Release_Device(_device); }

  bool ReadStorages(std::vector<MtpStorage>& out) override {
    out.clear();
    // libmtp answers -1 alike for a device without storages (a locked phone shows none) and
    // for one that does not answer: both show no storages.
    if (LIBMTP_Get_Storage(_device, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) {
      LIBMTP_Clear_Errorstack(_device);
      return true;
    }
    for (LIBMTP_devicestorage_t* s = _device->storage; s; s = s->next) {
      MtpStorage storage;
      storage.id = s->id;
      if (s->StorageDescription) storage.description = s->StorageDescription;
      storage.maxCapacity = s->MaxCapacity;
      storage.freeSpaceInBytes = s->FreeSpaceInBytes;
      out.push_back(std::move(storage));
    }
    return true;
  }

 private:
  LIBMTP_mtpdevice_t* _device;
};

class Libmtp : public Source {
 public:
  std::shared_ptr<MtpSession> Open(uint16_t vendorId, uint16_t productId) override {
    InitOnce();
    std::lock_guard<std::mutex> hold(gDetectLock);
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || !raw) return nullptr;
    LIBMTP_mtpdevice_t* device = nullptr;
    for (int i = 0; i < count && !device; ++i)
      if (raw[i].device_entry.vendor_id == vendorId && raw[i].device_entry.product_id == productId)
        device = LIBMTP_Open_Raw_Device_Uncached(&raw[i]);
    std::free(raw);
    if (!device) return nullptr;
    LIBMTP_Clear_Errorstack(device);
    return std::make_shared<LibmtpSession>(device);
  }
};

}  // namespace

std::shared_ptr<Source> LibmtpSource() {
  static const std::shared_ptr<Source> source = std::make_shared<Libmtp>();
  return source;
}

}  // namespace wpd
}  // namespace win
