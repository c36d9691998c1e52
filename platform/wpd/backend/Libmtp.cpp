// The MTP devices of the machine's USB buses, through libmtp. libmtp finds a device by its
// own list of known ids or, for any other, by an interface that names itself MTP; each
// session is an uncached open of the device, whose objects are read folder by folder as they
// are asked for. libmtp has no operation with a data phase to the device, and it keeps the
// vendor extension description only as the elements it has parsed.
#include <libmtp.h>

#include <cstdlib>
#include <string>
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

  HRESULT ReadDeviceInfo(MtpDeviceInfo& out) override {
    out = MtpDeviceInfo{};
    out.manufacturer = Take(LIBMTP_Get_Manufacturername(_device));
    out.model = Take(LIBMTP_Get_Modelname(_device));
    out.serialNumber = Take(LIBMTP_Get_Serialnumber(_device));
    out.deviceVersion = Take(LIBMTP_Get_Deviceversion(_device));
    if (char* name = LIBMTP_Get_Friendlyname(_device)) out.friendlyName = Take(name);
    for (const LIBMTP_device_extension_t* e = _device->extensions; e; e = e->next)
      out.vendorExtensionDesc += std::string(e->name ? e->name : "") + ": " + std::to_string(e->major) + "." +
                                 std::to_string(e->minor) + "; ";
    LIBMTP_Clear_Errorstack(_device);
    return S_OK;
  }

  HRESULT ReadObjects(uint32_t storageId, uint32_t parent, std::vector<MtpObject>& out) override {
    out.clear();
    LIBMTP_file_t* files =
        LIBMTP_Get_Files_And_Folders(_device, storageId, parent ? parent : LIBMTP_FILES_AND_FOLDERS_ROOT);
    // An empty folder and a failed listing both come back empty; the error stack tells them apart.
    const bool failed = !files && LIBMTP_Get_Errorstack(_device);
    LIBMTP_Clear_Errorstack(_device);
    while (files) {
      LIBMTP_file_t* next = files->next;
      out.push_back(Object(*files));
      LIBMTP_destroy_file_t(files);
      files = next;
    }
    return failed ? kSilent : S_OK;
  }

  HRESULT ReadObject(uint32_t handle, MtpObject& out) override {
    LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(_device, handle);
    LIBMTP_Clear_Errorstack(_device);
    if (!file) return MtpResultToHresult(kMtpInvalidObjectHandle);
    out = Object(*file);
    LIBMTP_destroy_file_t(file);
    return S_OK;
  }

  HRESULT DeleteObject(uint32_t handle) override {
    const int failed = LIBMTP_Delete_Object(_device, handle);
    LIBMTP_Clear_Errorstack(_device);
    return failed ? E_FAIL : S_OK;
  }

  HRESULT CreateFolder(uint32_t storageId, uint32_t parent, const std::string& name, uint32_t& handle) override {
    std::string copy = name;  // libmtp takes the name as a writable text
    handle = LIBMTP_Create_Folder(_device, copy.data(), parent, storageId);
    LIBMTP_Clear_Errorstack(_device);
    return handle ? S_OK : E_FAIL;
  }

  HRESULT WriteOperation(const MtpOperation&, MtpResponse&) override { return E_NOTIMPL; }

 private:
  static constexpr HRESULT kSilent = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

  // libmtp's text, freed.
  static std::string Take(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
  }
  static MtpObject Object(const LIBMTP_file_t& file) {
    MtpObject o;
    o.handle = file.item_id;
    o.storageId = file.storage_id;
    o.parent = file.parent_id;
    o.name = file.filename ? file.filename : "";
    o.folder = file.filetype == LIBMTP_FILETYPE_FOLDER;
    o.size = o.folder ? 0 : file.filesize;
    return o;
  }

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
