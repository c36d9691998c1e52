// The phone's file service: the storages that the phone shows over MTP (its own storage and a
// memory card), each with its name, capacity and free space.
//
// Threads: the thread that initialises the phone's MTP service creates, initialises and
// destroys the service; the storage list is read on that thread.
#pragma once

#include <list>
#include <memory>

#include "platform/text/CString.h"
#include "platform/wpd/PortableDevice.h"

class VexaDevice;
class CWPDHelper;

// One storage of the phone.
struct CStorageInfo {
  CString _objectId;  // the storage's portable-device object id ("s10001")
  CString _name;      // its WPD_OBJECT_NAME
  win::ULONGLONG _capacity = 0;
  win::ULONGLONG _freeSpace = 0;
  int32_t _kind = 0;  // STORAGE_KIND_PHONE or STORAGE_KIND_CARD
};

constexpr int32_t STORAGE_KIND_PHONE = 0;
constexpr int32_t STORAGE_KIND_CARD = 1;

class CFileService {
 public:
  explicit CFileService(VexaDevice* owner) : _owner(owner) {}
  // Empties the storage list; the derived service has deleted the records.
  virtual ~CFileService();
  CFileService(const CFileService&) = delete;
  CFileService& operator=(const CFileService&) = delete;

  // Nonzero for success.
  virtual int Initialize() { return 1; }

  // The storages in the order in which they were found.
  const std::list<CStorageInfo*>& GetStorageList() const { return _storageList; }

 protected:
  VexaDevice* _owner;  // not owned
  std::list<CStorageInfo*> _storageList;
};

// The file service of a phone whose MTP interface is present.
class CMTPFileService : public CFileService {
 public:
  // device: the portable device that the owner's MTP service holds open (null without one);
  // not owned.
  CMTPFileService(VexaDevice* owner, win::IPortableDevice* device);
  ~CMTPFileService() override;

  // Lists the storages below the device object again: a storage whose id is "s20002" or whose
  // name is "CARD" is the memory card, else one whose id is "s10001" or whose name is "PHONE"
  // the phone's own storage (all without regard to case); any other is skipped, and so is one
  // whose capacity cannot be read. 1 when the device object could be listed, else 0.
  int Initialize() override;

 private:
  void DeleteStorages();

  win::IPortableDevice* _device;
  std::unique_ptr<CWPDHelper> _wpdHelper;
};
