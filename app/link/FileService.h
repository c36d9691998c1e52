// The phone's file service: the storages that the phone shows over MTP (its own storage and a
// memory card), each with its name, capacity and free space; the removal of files and folders,
// the creation of folders, and the copy of object data from one stream to another during a
// transfer, which another thread may cancel.
//
// Threads: the thread that initialises the phone's MTP service creates, initialises and
// destroys the service; the storage list is rebuilt only by Initialize and has no lock.
// CancelTransfer may come from any thread while StreamCopy runs on another.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>

#include "app/link/MTPObjectPathCache.h"
#include "platform/gdi/Stream.h"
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

// The results of the service's file operations.
constexpr int32_t FILE_SERVICE_DONE = 0x10000000;
constexpr int32_t FILE_SERVICE_FAILED = 0x20000000;
// StreamCopy of a transfer that was cancelled (the portable-device facility's code for a
// cancelled operation).
constexpr win::HRESULT MTP_E_TRANSFER_CANCELLED = int32_t(0x802A04C7);

// The media categories by which files are told apart, from their extensions.
enum MediaCategory : int32_t {
  MEDIA_CATEGORY_OTHER = 0,
  MEDIA_CATEGORY_IMAGE = 1,
  MEDIA_CATEGORY_VIDEO = 2,
  MEDIA_CATEGORY_MUSIC = 3,
};
// The category of the path's extension, compared without regard to letter case.
MediaCategory GetMediaCategory(const CString& path);

// Told about the space of a storage.
class CStorageListener {
 public:
  virtual ~CStorageListener() = default;
  virtual void OnStorageSpace(int32_t kind, win::ULONGLONG capacity, win::ULONGLONG freeSpace) = 0;
};

// Told about files of one media category that went from the phone.
class CContentListener {
 public:
  virtual ~CContentListener() = default;
  // path: the file's path on its storage, in upper case.
  virtual void OnContentRemoved(const CString& path) = 0;
};

// Told how far a transfer has come.
class CTransferProgressListener {
 public:
  virtual ~CTransferProgressListener() = default;
  virtual void OnProgress(win::ULONGLONG done, win::ULONGLONG total) = 0;
};

// One transfer of a file; it reports its progress to its listener (none: nobody hears).
class CTransferJob {
 public:
  explicit CTransferJob(CTransferProgressListener* listener = nullptr) : _progressListener(listener) {}
  CTransferProgressListener* GetProgressListener() const { return _progressListener; }
  // Tells the listener when forced or when the whole percentage has grown since the last
  // report, so that a large file does not flood it.
  void ReportProgress(win::ULONGLONG done, win::ULONGLONG total, bool forced);

 private:
  CTransferProgressListener* _progressListener;  // not owned
  int _lastPercent = -1;
};

class CFileService {
 public:
  explicit CFileService(VexaDevice* owner) : _owner(owner) {}
  // Empties the storage list; the derived service has deleted the records.
  virtual ~CFileService();
  CFileService(const CFileService&) = delete;
  CFileService& operator=(const CFileService&) = delete;

  // Nonzero for success.
  virtual int Initialize() { return 1; }
  // The capacity and free space of the first storage of the kind, read anew; with notify and a
  // storage listener they go to the listener, else into space[0] (capacity) and space[1] (free
  // space) when space is given. 1 when the storage is there, else 0.
  virtual int GetStorageMemoryInfo(int32_t kind, win::ULONGLONG* space, bool notify) = 0;
  // Removes the object at path on the kind's storage, a folder with what is in it.
  // FILE_SERVICE_DONE or FILE_SERVICE_FAILED.
  virtual int32_t DeleteContentsFromDevice(int32_t kind, const CString& path, int32_t unused) = 0;
  // Makes the folder at path on the kind's storage, with the folders above it.
  // FILE_SERVICE_DONE when it is there, else FILE_SERVICE_FAILED.
  virtual int32_t CreateFolder(int32_t kind, const CString& path) = 0;
  // Makes the running (or the next) StreamCopy of a transfer stop at its next block.
  virtual void CancelTransfer() = 0;

  // The storages in the order in which they were found.
  const std::list<CStorageInfo*>& GetStorageList() const { return _storageList; }
  // Takes the listener of storage space (null: none), deleting the one before.
  void SetStorageListener(std::unique_ptr<CStorageListener> listener) { _storageListener = std::move(listener); }
  // The listener (not owned; null removes it) of removed files of the category.
  void SetContentListener(int32_t category, CContentListener* listener);

 protected:
  // The first storage of the kind, or null.
  CStorageInfo* FindStorage(int32_t kind) const;

  VexaDevice* _owner;  // not owned
  std::unique_ptr<CStorageListener> _storageListener;
  std::map<int32_t, CContentListener*> _contentListeners;
  std::list<CStorageInfo*> _storageList;
};

// The file service of a phone whose MTP interface is present.
class CMTPFileService : public CFileService {
 public:
  // device: the portable device that the owner's MTP service holds open (null without one);
  // not owned.
  CMTPFileService(VexaDevice* owner, win::IPortableDevice* device);
  ~CMTPFileService() override;

  // Lists the storages below the device object again (the first 10 objects there): a storage
  // whose id is "s20002" or whose name is "CARD" is the memory card, else one whose id is
  // "s10001" or whose name is "PHONE" the phone's own storage (all without regard to case);
  // any other is skipped, and so is one whose name or space cannot be read. Each storage is
  // recorded at the path "\" of its kind in the object path cache, which forgets what it knew
  // of the session before. 1 when the device object could be listed, else 0.
  int Initialize() override;
  int GetStorageMemoryInfo(int32_t kind, win::ULONGLONG* space, bool notify) override;
  // The object is found by its path (the object path cache first, then the phone); the
  // storage's root is never removed. A removed file that the cache knew leaves it, and the
  // content listener of its category hears of it; a removed folder leaves the cache with
  // everything below it.
  int32_t DeleteContentsFromDevice(int32_t kind, const CString& path, int32_t unused) override;
  int32_t CreateFolder(int32_t kind, const CString& path) override;
  void CancelTransfer() override { _cancel = true; }

  // Copies source to destination in blocks of bufferSize bytes until the source ends; the
  // bytes written go to written when given. With report, a job and a total that is not 0, the
  // job's listener hears (0, total) first and (total, total) last, and its progress report the
  // bytes read between. A cancel (consumed here) stops a copy with a job before its next block
  // with MTP_E_TRANSFER_CANCELLED. E_FAIL when the buffer cannot be had; a failing read or
  // write ends the copy with its HRESULT; else the last write's HRESULT.
  win::HRESULT StreamCopy(win::IStream* destination, win::IStream* source, win::DWORD bufferSize,
                          win::ULONGLONG total, bool report, win::ULONGLONG* written, CTransferJob* job);

  // Whether the object is a folder: known as one or as a file in the cache, else the phone's
  // answer.
  bool IsFolderObject(const CString& objectId);
  CMTPObjectPathCache& GetObjectPathCache() { return _objectPathCache; }
  bool IsCreatingFolder() const { return _creatingFolder != 0; }
  bool IsDeleting() const { return _deleting != 0; }

 private:
  // Fills the storage list; false when the device object could not be listed.
  bool SetStorageInfoLists();
  void ClearStorageInfoList();

  win::IPortableDevice* _device;
  std::atomic<int32_t> _creatingFolder{0};
  std::atomic<int32_t> _deleting{0};
  CMTPObjectPathCache _objectPathCache;
  std::atomic<bool> _cancel{false};
  std::unique_ptr<CWPDHelper> _wpdHelper;
};
