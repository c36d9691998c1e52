#include "app/features/SFavoriteAppSubLogic.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <numeric>

#include "app/features/PhoneNames.h"
#include "app/features/TextFields.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/text/Convert.h"

namespace {

constexpr wchar_t kPhoneHostWord[] = L"ipaddr";
constexpr wchar_t kPhonePrefix[] = L"http://ipaddr:6007/";
constexpr wchar_t kInfoData[] = L"info.data";
constexpr wchar_t kIconData[] = L"icon.data";
constexpr wchar_t kInfoSeparator[] = L"/&%";
constexpr size_t kInfoFields = 5;

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

bool FileExists(const CString& path) { return ::access(Narrow(path).c_str(), F_OK) == 0; }

// The app a line of "info.data" describes; a line that is not five fields gives an app with
// empty texts, so that the icons that follow stay with their apps.
SRFavorAppItem ItemOfLine(const CString& line) {
  SRFavorAppItem item;
  const std::vector<std::wstring> fields = features::SplitFields(line.str(), kInfoSeparator);
  if (fields.size() != kInfoFields) return item;
  item.typeCode = int32_t(std::wcstol(fields[0].c_str(), nullptr, 10));
  item.label = fields[1].c_str();
  item.packageName = fields[2].c_str();
  item.appId = fields[3].c_str();
  item.activityName = fields[3].c_str();
  item.iconSize = std::wcstoll(fields[4].c_str(), nullptr, 10);
  return item;
}

bool IsDefaultPackage(const CString& packageName) {
  for (const wchar_t* p : SFavoriteAppSubLogic::kDefaultPackages)
    if (packageName == p) return true;
  return false;
}

}  // namespace

SFavoriteAppSubLogic::SFavoriteAppSubLogic(SFavoriteAppEventListener* listener,
                                           features::IFavoriteAppOwner& owner,
                                           SRemoteSharedItemController& controller,
                                           features::IRemoteShareItemEvents& events)
    : _listener(listener), _owner(owner), _controller(controller), _events(events) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::SFavoriteAppSubLogic";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  for (SDownloadControl* control : {&_workerDownload, &_singleDownload}) {
    control->connectTimeoutMs = kConnectTimeoutMs;
    control->silenceTimeoutMs = kSilenceTimeoutMs;
  }
  _Log(1, kFunction, __LINE__, L"[%s](-)", kFunction);
}

SFavoriteAppSubLogic::~SFavoriteAppSubLogic() {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::~SFavoriteAppSubLogic";
  ClearFTaskItems();
  Stop();
  if (_thread.joinable()) _thread.join();
  _Log(1, kFunction, __LINE__, L"[%s] _pThread Delete Success", kFunction);
}

void SFavoriteAppSubLogic::FAProcess(int command) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::FAProcess";
  if (command == START_THREAD) {
    _Log(1, kFunction, __LINE__, L"[%s] > START_THREAD", kFunction);
    Run();
  } else if (command == STOP_THREAD) {
    _Log(1, kFunction, __LINE__, L"[%s] > STOP_THREAD", kFunction);
    Stop();
  }
}

void SFavoriteAppSubLogic::Run() {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::Run";
  if (_running) {
    _Log(1, kFunction, __LINE__, L"[%s] Start Thread Fail...", kFunction);
    return;
  }
  if (_thread.joinable()) _thread.join();
  _workerDownload.Reset();
  _singleDownload.Reset();
  {
    std::lock_guard<std::mutex> hold(_queueLock);
    _ended = false;
  }
  _running = true;
  _started = true;
  _thread = std::thread(&SFavoriteAppSubLogic::StartThread, this);
}

void SFavoriteAppSubLogic::Stop() {
  if (!_running.exchange(false)) return;
  _workerDownload.Cancel();
  _singleDownload.Cancel();
  std::lock_guard<std::mutex> hold(_queueLock);
  _queueChanged.notify_all();
}

void SFavoriteAppSubLogic::AddFTaskItem(const std::vector<CString>& texts) {
  if (!(_running || _started) || _downloadCompleted || texts.size() < 2) return;
  _fileFailures = 0;
  std::lock_guard<std::mutex> hold(_queueLock);
  _queue.push_back(texts);
  _queueChanged.notify_all();
}

void SFavoriteAppSubLogic::ClearFTaskItems() {
  std::lock_guard<std::mutex> hold(_queueLock);
  _queue.clear();
  _queueChanged.notify_all();
}

bool SFavoriteAppSubLogic::SetPhoneAddress(const CString& address) {
  in_addr parsed{};
  const bool valid = inet_pton(AF_INET, Narrow(address).c_str(), &parsed) == 1;
  std::lock_guard<std::mutex> hold(_keyLock);
  _phoneAddress = valid ? address : CString();
  return valid;
}

bool SFavoriteAppSubLogic::SetDeviceMacAddr(const CString& macText) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::SetDeviceMacAddr";
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[%s] %s", kFunction, macText.GetString());
  const CString key = features::MakeDeviceKey(macText);
  std::lock_guard<std::mutex> hold(_keyLock);
  _deviceKey = key;
  return !key.IsEmpty();
}

CString SFavoriteAppSubLogic::GetDeviceKey() const {
  std::lock_guard<std::mutex> hold(_keyLock);
  return _deviceKey;
}

CString SFavoriteAppSubLogic::FolderName() const {
  const CString key = GetDeviceKey();
  return key.IsEmpty() ? CString() : CString(L"Favorites/") + key;
}

CString SFavoriteAppSubLogic::IconFileName(const CString& packageName, const CString& activityName) {
  const int dot = activityName.ReverseFind(L'.');
  const CString suffix = dot < 0 ? activityName : activityName.Mid(dot + 1);
  if (!features::IsPlainName(packageName) || !features::IsPlainName(suffix)) return CString();
  const CString name = packageName + L"." + suffix + L".jpg";
  return features::IsPlainName(name) ? name : CString();
}

bool SFavoriteAppSubLogic::IsPngFile(const CString& path) {
  FILE* file = std::fopen(Narrow(path).c_str(), "rb");
  if (!file) return false;
  char head[4] = {};
  const size_t n = std::fread(head, 1, sizeof(head), file);
  std::fclose(file);
  return n == sizeof(head) && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
}

bool SFavoriteAppSubLogic::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(_queueLock);
  return _queueChanged.wait_for(hold, timeout, [&] { return _ended || (_waiting && _queue.empty()); });
}

int SFavoriteAppSubLogic::CountDownloadFailure() { return ++_downloadFailures; }

void SFavoriteAppSubLogic::RetryAddTask() {
  if (_running) _owner.FavorAppDownloadRetry();
}

void SFavoriteAppSubLogic::StartThread() {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::StartThread";
  try {
    for (;;) {
      std::vector<CString> task;
      {
        std::unique_lock<std::mutex> hold(_queueLock);
        _waiting = true;
        _queueChanged.notify_all();
        _queueChanged.wait(hold, [&] { return !_running || !_queue.empty(); });
        _waiting = false;
        if (!_running) break;
        task = std::move(_queue.front());
        _queue.pop_front();
      }
      _Log(1, kFunction, __LINE__, L"[%s] Get item from Queue.", kFunction);
      if (_downloadCompleted) {
        _Log(1, kFunction, __LINE__, L"[%s] Favorite App download already completed.", kFunction);
        continue;
      }
      const bool listed = UrlWork_InfoData(task[0]);
      if (!_running) break;
      if (!listed) {
        if (_downloadFailures < kMaxDownloadFailures) RetryAddTask();
        continue;
      }
      if (_allIconsValid) {
        _Log(1, kFunction, __LINE__, L"[%s] All Icon fize size same...", kFunction);
        CompleteProcess();
        continue;
      }
      const CString icons = UrlWork_IconData(task[1]);
      if (!_running) break;
      if ((icons.IsEmpty() || !IsPngFile(icons)) && _downloadFailures < kMaxDownloadFailures) {
        RetryAddTask();
        continue;
      }
      if (!icons.IsEmpty()) GetIconPathFromLocalFile(icons);
    }
  } catch (const std::exception& e) {
    _Log(1, kFunction, __LINE__, L"[%s] %S", kFunction, e.what());
    _running = false;
  } catch (...) {
    _Log(1, kFunction, __LINE__, L"[%s] unknown exception", kFunction);
    _running = false;
  }
  std::lock_guard<std::mutex> hold(_queueLock);
  _waiting = false;
  _ended = true;
  _queueChanged.notify_all();
}

CString SFavoriteAppSubLogic::PhoneUrl(const CString& url) const {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::PhoneUrl";
  CString address = url;
  if (const int query = address.Find(L'?'); query >= 0) address = address.Left(query);
  const CString name = address.Mid(address.ReverseFind(L'/') + 1);
  CString phone;
  {
    std::lock_guard<std::mutex> hold(_keyLock);
    phone = _phoneAddress;
  }
  if (address.Find(kPhonePrefix) != 0 || !features::IsPlainName(name) || phone.IsEmpty()) {
    _Log(1, kFunction, __LINE__, L"[%s] Not an address of the phone's list: nothing is fetched", kFunction);
    return CString();
  }
  CString result = url;
  result.Replace(kPhoneHostWord, phone.GetString());
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[%s] %s", kFunction, result.GetString());
  return result;
}

CString SFavoriteAppSubLogic::GetDataFilePathFromUrl(const CString& url, uint64_t maxBytes) {
  const CString folder = FolderName();
  if (folder.IsEmpty()) return CString();
  _workerDownload.maxBytes = maxBytes;
  return SUtil::GetDataFilePathFromUrl(url, folder, &_workerDownload);
}

bool SFavoriteAppSubLogic::UrlWork_InfoData(const CString& url) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::UrlWork_InfoData";
  _Log(1, kFunction, __LINE__, L"[%s] %s", kFunction, url.GetString());
  if (!_running && _started) return false;
  const CString address = url.Find(kInfoData) >= 0 ? PhoneUrl(url) : CString();
  if (address.IsEmpty()) {
    CountDownloadFailure();
    return false;
  }
  const CString path = GetDataFilePathFromUrl(address, kMaxInfoDataBytes);
  if (path.IsEmpty() || !FileExists(path)) {
    _Log(1, kFunction, __LINE__, L"[%s] Info Data. Download Error - Retry %d", kFunction,
         CountDownloadFailure());
    return false;
  }
  std::vector<CString> lines;
  MakeArryDataFromDataFile(path, lines);
  bool usable = lines.size() >= kMinInfoLines;
  for (const CString& line : lines) {
    const int64_t size = ItemOfLine(line).iconSize;
    if (size < 0 || size > kMaxIconBytes) usable = false;
  }
  if (!usable) {
    _Log(1, kFunction, __LINE__, L"[%s] Array Data is Empty or Parsing Error. - Retry %d", kFunction,
         CountDownloadFailure());
    std::remove(Narrow(path).c_str());
    return false;
  }
  std::lock_guard<std::mutex> hold(_lock);
  MakeFavorAppItemNoIconPath(lines);
  return true;
}

CString SFavoriteAppSubLogic::UrlWork_IconData(const CString& url) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::UrlWork_IconData";
  _Log(1, kFunction, __LINE__, L"[%s] %s", kFunction, url.GetString());
  if (!(_running || !_started)) return CString();
  // An address that can never be fetched counts as a failed download, so that its retries
  // end as those of any other.
  const CString address = url.Find(kIconData) >= 0 ? PhoneUrl(url) : CString();
  uint64_t total = 0;
  {
    std::lock_guard<std::mutex> hold(_lock);
    for (const IconSlot& slot : _iconLayout) total += uint64_t(slot.size);
  }
  const CString path = address.IsEmpty() ? CString() : GetDataFilePathFromUrl(address, total ? total : 1);
  if (path.IsEmpty()) {
    _Log(1, kFunction, __LINE__, L"[%s] Icon Data. Download Error - Retry %d", kFunction,
         CountDownloadFailure());
    return CString();
  }
  return FileExists(path) ? path : CString();
}

bool SFavoriteAppSubLogic::MakeArryDataFromDataFile(const CString& path, std::vector<CString>& lines) {
  lines.clear();
  std::string content;
  if (!win::fs::ReadWholeFile(Narrow(path), content)) return false;
  for (const std::string& line : features::SplitLines(content)) lines.emplace_back(win::Utf8ToWide(line));
  return true;
}

void SFavoriteAppSubLogic::MakeFavorAppItemNoIconPath(const std::vector<CString>& lines) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::MakeFavorAppItemNoIconPath";
  _Log(1, kFunction, __LINE__, L"[%s](+), ArrData : %d", kFunction, int(lines.size()));
  SRSharedItemListCtrl& list = _controller.List();
  list.ClearFavorAppItems();
  _allIconsValid = false;
  _iconLayout.clear();
  const CString folder = SUtil::GetUserTempFolder(FolderName());
  size_t valid = 0;
  for (const CString& line : lines) {
    if (!(_running || !_started)) break;
    SRFavorAppItem item = ItemOfLine(line);
    _iconLayout.push_back(IconSlot{item.packageName, item.activityName, item.iconSize});
    const CString name = IconFileName(item.packageName, item.activityName);
    const CString iconPath = name.IsEmpty() || folder.IsEmpty() ? CString() : folder + L"/" + name;
    if (!iconPath.IsEmpty() && FileExists(iconPath)) {
      const bool png = IsPngFile(iconPath);
      const bool sameSize = win::fs::FileSize(Narrow(iconPath)) == item.iconSize;
      if (png && sameSize) {
        item.iconPath = iconPath;
        ++valid;
        _Log(1, kFunction, __LINE__, L"[%s] FileSize is Same, %s", kFunction, iconPath.GetString());
      } else if (png && item.packageName == kClockPackage) {
        item.iconPath = iconPath;
        ++valid;
        _Log(1, kFunction, __LINE__, L"[%s] FileSize isn't Same but Clock, %s", kFunction,
             iconPath.GetString());
      } else if (png) {
        _Log(1, kFunction, __LINE__, L"[%s] FileSize isn't Same. %s", kFunction, iconPath.GetString());
      } else {
        std::remove(Narrow(iconPath).c_str());
        _Log(1, kFunction, __LINE__, L"[%s] Delete Invalid ImageFile, %s", kFunction, iconPath.GetString());
      }
    }
    list.AddFavorAppItem(&item);
  }
  if (valid == list.GetFavorItemList().size()) _allIconsValid = true;
  _Log(1, kFunction, __LINE__, L"[%s](-)", kFunction);
}

bool SFavoriteAppSubLogic::WriteIconFiles(const CString& path) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::GetIconPathFromLocalFile";
  std::vector<IconSlot> layout;
  {
    std::lock_guard<std::mutex> hold(_lock);
    layout = _iconLayout;
  }
  const CString folder = SUtil::GetUserTempFolder(FolderName());
  std::ifstream icons(Narrow(path), std::ios::binary);
  if (!icons || folder.IsEmpty()) return false;
  SRSharedItemListCtrl& list = _controller.List();
  std::string bytes;
  for (const IconSlot& slot : layout) {
    if (!_running) return true;
    const CString name = IconFileName(slot.packageName, slot.activityName);
    const CString iconPath = name.IsEmpty() ? CString() : folder + L"/" + name;
    bool stays = false;
    if (!iconPath.IsEmpty() && FileExists(iconPath)) {
      stays = win::fs::FileSize(Narrow(iconPath)) == slot.size;
      if (!stays) std::remove(Narrow(iconPath).c_str());
    }
    bytes.resize(size_t(slot.size));
    icons.read(bytes.data(), std::streamsize(bytes.size()));
    _Log(1, kFunction, __LINE__, L"[%s] DataFile Read : %d", kFunction, int(slot.size));
    if (icons.gcount() != std::streamsize(bytes.size())) {
      _Log(1, kFunction, __LINE__, L"[%s] DataFile Read Error", kFunction);
      return false;
    }
    if (iconPath.IsEmpty()) continue;
    if (!stays) {
      if (bytes.size() < 4 || bytes.compare(1, 3, "PNG") != 0) {
        _Log(1, kFunction, __LINE__, L"[%s] Not a PNG picture: %s is not written", kFunction,
             name.GetString());
        continue;
      }
      win::fs::ReplacingFile file(Narrow(iconPath));
      const bool written = file.IsOpen() &&
                           std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size() &&
                           file.Commit();
      if (!written) {
        _Log(1, kFunction, __LINE__, L"[%s] IconFile Write Error", kFunction);
        return false;
      }
      _Log(1, kFunction, __LINE__, L"[%s] IconFile Write : %d", kFunction, int(slot.size));
    }
    list.SetFavorAppIconPath(slot.packageName, slot.activityName, iconPath);
  }
  return true;
}

void SFavoriteAppSubLogic::GetIconPathFromLocalFile(const CString& path) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::GetIconPathFromLocalFile";
  while (_running) {
    if (_controller.GetFavorItemList().empty()) {
      _Log(1, kFunction, __LINE__, L"[%s] Favorite-app size = 0", kFunction);
      return;
    }
    if (path.IsEmpty()) {
      _Log(1, kFunction, __LINE__, L"[%s] Favorite-app Data Path is Empty", kFunction);
      return;
    }
    if (WriteIconFiles(path)) {
      if (_running) CompleteProcess();
      return;
    }
    const int failures = ++_fileFailures;
    if (failures < kMaxFileFailures) {
      _Log(1, kFunction, __LINE__, L"[%s] File Read/Write Error.. Retry : %d", kFunction, failures);
      continue;
    }
    _Log(1, kFunction, __LINE__, L"[%s] File Read/Write Error.. Retry is Max.", kFunction);
    SUtil::ClearTempFolder(FolderName());
    _controller.List().ClearFavorAppItems();
    // A phone that keeps sending icons that do not fit its list would be asked forever:
    // the fresh download counts as a failed one.
    if (CountDownloadFailure() < kMaxDownloadFailures) RetryAddTask();
    return;
  }
}

void SFavoriteAppSubLogic::CompleteProcess() {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::CompleteProcess";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  _downloadFailures = 0;
  _fileFailures = 0;
  {
    std::lock_guard<std::mutex> hold(_lock);
    SetupDefaultFavoriteApps();
  }
  {
    std::lock_guard<std::mutex> hold(_lock);
    RefreshSelectedFavorApps();
  }
  _downloadCompleted = true;
  const CString key = GetDeviceKey();
  EnvironVar::SetFavoriteRegistryRecentDevice(key);
  _controller.SetIsFavorAppDownloadComplete(1);
  _controller.UpdateRegistryFavorAppList();
  _events.SetFavorAppDownloadCompleted(_allIconsValid ? 0 : 1);
  if (_listener) _listener->OnFavoriteAppDownloadCompleted();
}

void SFavoriteAppSubLogic::SetupDefaultFavoriteApps() {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::SetupDefaultFavoriteApps";
  _Log(1, kFunction, __LINE__, L"Setup default favorite apps. MyFiles, Music, Gallery");
  const CString key = GetDeviceKey();
  if (key.IsEmpty() || !EnvironVar::GetRegistryFavorAppList(key).IsEmpty()) return;
  _Log(1, kFunction, __LINE__, L"Favorite apps value in registry is empty");
  for (const wchar_t* package : kDefaultPackages) SetupAppbyPkgName(package);
}

bool SFavoriteAppSubLogic::SetupAppbyPkgName(const CString& packageName) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::SetupAppbyPkgName";
  _Log(1, kFunction, __LINE__, L"Package Name : %s", packageName.GetString());
  const std::unique_ptr<SRFavorAppItem> app = _controller.GetFavorAppItembyAppId(L"null", packageName);
  if (!app || !_controller.addSelectedFavorAppItem(app.get())) return false;
  _Log(1, kFunction, __LINE__, L"Setup Success");
  return true;
}

void SFavoriteAppSubLogic::RefreshSelectedFavorApps() {
  const auto gone = _controller.List().RefreshSelectedFromAppList(IsDefaultPackage);
  for (const auto& [appId, packageName] : gone) _controller.removeSelectedFavorAppItem(appId, packageName);
}

void SFavoriteAppSubLogic::AddFSingleItem(const std::vector<CString>& texts) {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::AddFSingleItem";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  if (_initialising || texts.size() < 6) return;
  const int type = int(std::wcstol(texts[0].GetString(), nullptr, 10));
  if (type == NOTI_TYPE_FAVORAPP_ADD) {
    _Log(1, kFunction, __LINE__, L"[%s] > NOTI_TYPE_FAVORAPP_ADD", kFunction);
    SRFavorAppItem item;
    item.appId = texts[5];
    item.activityName = texts[5];
    item.packageName = texts[2];
    item.label = texts[1];
    const CString name = IconFileName(item.packageName, item.activityName);
    const CString address = PhoneUrl(texts[4]);
    const CString folder = FolderName();
    if (!name.IsEmpty() && !address.IsEmpty() && !folder.IsEmpty()) {
      _singleDownload.maxBytes = uint64_t(kMaxIconBytes);
      CString path = SUtil::GetImagePathFromUrl(address, folder, name, &_singleDownload);
      if (!path.IsEmpty() && !IsPngFile(path)) {
        std::remove(Narrow(path).c_str());
        path.Empty();
      }
      item.iconPath = path;
    }
    _controller.List().AddFavorAppItem(&item);
  } else if (type == NOTI_TYPE_FAVORAPP_REMOVE) {
    _Log(1, kFunction, __LINE__, L"[%s] > NOTI_TYPE_FAVORAPP_REMOVE", kFunction);
    _controller.removeFavorAppItem(texts[5], texts[2]);
  }
}

void SFavoriteAppSubLogic::ClearFavorAppList() {
  constexpr const wchar_t* kFunction = L"SFavoriteAppSubLogic::ClearFavorAppList";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  _controller.List().ClearFavorAppLists();
}
