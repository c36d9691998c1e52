// The connected phone's favourite apps: a worker downloads the phone's app list ("info.data")
// and its icons ("icon.data") from the phone's port 6007, builds the phone's app list in the
// remote-shared-item list, caches each icon as a file in "Favorites/<device key>" of the
// temporary folder, selects the default apps and brings the user's selection up to date; the
// phone's single add and remove events change the app list.
//
// Threads: the device logic's thread queues address pairs, starts and stops the worker and
// delivers single events; the worker thread downloads and builds. No lock is held while a
// download runs: Stop cancels it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/features/IRemoteShareItemEvents.h"
#include "app/features/SRemoteSharedItemController.h"
#include "corvex/SDownloadControl.h"
#include "platform/text/CString.h"

// The owner's listener: told when a download completed.
class SFavoriteAppEventListener {
 public:
  virtual ~SFavoriteAppEventListener() = default;
  virtual void OnFavoriteAppDownloadCompleted() = 0;
};

namespace features {
// The owner (the device sub logic) keeps the last announced address pair.
class IFavoriteAppOwner {
 public:
  virtual ~IFavoriteAppOwner() = default;
  // Deliver the stored pair again (AddFTaskItem, starting the worker when it is not running).
  // Called on the worker thread.
  virtual void FavorAppDownloadRetry() = 0;
};
}  // namespace features

class SFavoriteAppSubLogic {
 public:
  enum Command : int { START_THREAD = 2, STOP_THREAD = 3 };
  // Event types of a single event.
  enum SingleEvent : int { NOTI_TYPE_FAVORAPP_REMOVE = 13, NOTI_TYPE_FAVORAPP_ADD = 14 };

  static constexpr uint64_t kMaxInfoDataBytes = 1024 * 1024;
  static constexpr int64_t kMaxIconBytes = 1024 * 1024;
  static constexpr uint32_t kConnectTimeoutMs = 5000;
  static constexpr uint32_t kSilenceTimeoutMs = 10000;
  static constexpr int kMaxDownloadFailures = 5;
  static constexpr int kMaxFileFailures = 4;
  static constexpr size_t kMinInfoLines = 10;
  static constexpr const wchar_t* kClockPackage = L"com.wyq.android.app.clockpackage";
  static constexpr const wchar_t* kDefaultPackages[] = {
      L"com.wyq.android.app.myfiles", L"com.wyq.android.app.music", L"com.wyq.android.gallery3d"};

  SFavoriteAppSubLogic(SFavoriteAppEventListener* listener, features::IFavoriteAppOwner& owner,
                       SRemoteSharedItemController& controller, features::IRemoteShareItemEvents& events);
  ~SFavoriteAppSubLogic();
  SFavoriteAppSubLogic(const SFavoriteAppSubLogic&) = delete;
  SFavoriteAppSubLogic& operator=(const SFavoriteAppSubLogic&) = delete;

  // --- The device logic's thread ------------------------------------------------------------
  void FAProcess(int command);
  void Run();
  void Stop();
  // The addresses of "info.data" and "icon.data"; ignored once a download completed.
  void AddFTaskItem(const std::vector<CString>& texts);
  void ClearFTaskItems();
  // The phone's IPv4 address; false (and none) for anything else.
  bool SetPhoneAddress(const CString& address);
  // The device key from the MAC address text; false (and no key) when refused.
  bool SetDeviceMacAddr(const CString& macText);
  CString GetDeviceKey() const;
  void AddFSingleItem(const std::vector<CString>& texts);
  void ClearFavorAppList();
  bool IsRunningThread() const { return _running; }

  // --- Selection (the worker, inside a completed download) ----------------------------------
  void SetupDefaultFavoriteApps();
  bool SetupAppbyPkgName(const CString& packageName);
  void RefreshSelectedFavorApps();

  // --- State, for the owner and tools -------------------------------------------------------
  bool IsDownloadCompleted() const { return _downloadCompleted; }
  int GetDownloadFailureCount() const { return _downloadFailures; }
  // Waits until the worker waits for work with nothing queued, or has ended.
  bool WaitIdle(std::chrono::milliseconds timeout);
  // "Favorites/<device key>" below the temporary folder; empty without a key.
  CString FolderName() const;
  // "<package>.<part of the activity after its last '.'>.jpg"; empty when a part is not a
  // plain name.
  static CString IconFileName(const CString& packageName, const CString& activityName);
  static bool IsPngFile(const CString& path);

 private:
  // One icon of "icon.data", in the order of the lines of "info.data".
  struct IconSlot {
    CString packageName;
    CString activityName;
    int64_t size = 0;
  };

  void StartThread();
  bool UrlWork_InfoData(const CString& url);
  CString UrlWork_IconData(const CString& url);
  // The address with the phone's host; empty (nothing to fetch) unless it is
  // "http://ipaddr:6007/..." naming a plain file.
  CString PhoneUrl(const CString& url) const;
  CString GetDataFilePathFromUrl(const CString& url, uint64_t maxBytes);
  static bool MakeArryDataFromDataFile(const CString& path, std::vector<CString>& lines);
  void MakeFavorAppItemNoIconPath(const std::vector<CString>& lines);
  void GetIconPathFromLocalFile(const CString& path);
  // One pass over "icon.data"; false on a read or write error.
  bool WriteIconFiles(const CString& path);
  void CompleteProcess();
  void RetryAddTask();
  int CountDownloadFailure();

  SFavoriteAppEventListener* _listener;
  features::IFavoriteAppOwner& _owner;
  SRemoteSharedItemController& _controller;
  features::IRemoteShareItemEvents& _events;

  mutable std::mutex _keyLock;  // the device key and the phone address
  CString _deviceKey;
  CString _phoneAddress;

  std::atomic<bool> _allIconsValid{false};
  std::atomic<bool> _initialising{false};
  std::atomic<int> _downloadFailures{0};
  std::atomic<int> _fileFailures{0};
  std::atomic<bool> _running{false};
  std::atomic<bool> _started{false};
  std::atomic<bool> _downloadCompleted{false};

  // Serialises the rebuilds of the lists that this object makes; never held over a download.
  std::mutex _lock;
  std::vector<IconSlot> _iconLayout;  // under _lock

  std::mutex _queueLock;
  std::condition_variable _queueChanged;
  std::deque<std::vector<CString>> _queue;
  bool _waiting = false;  // under _queueLock
  bool _ended = true;     // under _queueLock
  std::thread _thread;

  SDownloadControl _workerDownload;
  SDownloadControl _singleDownload;
};
