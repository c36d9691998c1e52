#include "app/features/SNotificationLogicHelper.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "app/features/FeatureHost.h"
#include "app/features/PhoneNames.h"
#include "app/features/SNotificationController.h"
#include "app/features/SRSharedItemListCtrl.h"
#include "app/features/TextFields.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr wchar_t kFieldSeparator[] = L"&&&";
constexpr size_t kFieldsNeeded = 4;

// A signed decimal from the text's leading characters; 0 without one.
int32_t LeadingNumber(const std::wstring& text) { return int32_t(std::wcstol(text.c_str(), nullptr, 10)); }

}  // namespace

SNotificationLogicHelper::SNotificationLogicHelper() {
  _avatarFolder = SUtil::GetUserTempFolder(L"Avatar");
  InitCheckSettings();
  InitTempFolderCheck();
}

void SNotificationLogicHelper::InitCheckSettings() {
  _notificationsOn = EnvironVar::GetUserNotificationOn();
  // Read for the defaults they store when missing.
  EnvironVar::GetBubblePopupNotiOn();
  EnvironVar::IsInternetUpdateAddEnable();
  EnvironVar::GetPlayVideoOnPCEnable();
}

void SNotificationLogicHelper::InitTempFolderCheck() {
  constexpr const wchar_t* kFunction = L"SNotificationLogicHelper::InitTempFolderCheck";
  wchar_t documents[MAX_PATH] = {};
  if (win::FAILED(win::SHGetFolderPathW(nullptr, win::CSIDL_PERSONAL | win::CSIDL_FLAG_CREATE, nullptr, 0,
                                        documents))) {
    _Log(1, kFunction, __LINE__, L"[%s] No Documents folder", kFunction);
    return;
  }
  const CString folder = CString(documents) + L"/Duetto/Notification/";
  if (!SUtil::CreateDirectoryRecursive((CString(documents) + L"/Duetto/Notification").GetString()))
    _Log(1, kFunction, __LINE__, L"[%s] Could not make %s", kFunction, folder.GetString());
  _notificationFolder = folder;
}

bool SNotificationLogicHelper::SetDeviceKey(const CString& macText) {
  const CString key = features::MakeDeviceKey(macText);
  {
    std::lock_guard<std::mutex> hold(_lock);
    _deviceKey = key;
  }
  if (_itemList) _itemList->SetDeviceKey(key);
  return !key.IsEmpty();
}

void SNotificationLogicHelper::ClearAllNotiItems(int active) {
  constexpr const wchar_t* kFunction = L"SNotificationLogicHelper::ClearAllNotiItems";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  _active = active;
  features::IFeatureHost* host = features::GetFeatureHost();
  SNotificationController* controller = host ? host->GetNotificationController() : nullptr;
  // Without the pool's controller the list is still emptied: it is this state's own.
  if (controller)
    controller->ClearAllNotificationItems();
  else if (_itemList)
    _itemList->ClearItems();
  ClearTempAvatarFolder();
  ClearAllBlockedItems();
}

void SNotificationLogicHelper::ClearTempAvatarFolder() { SUtil::ClearAvatarFolder(); }

CString SNotificationLogicHelper::GetDeviceKey() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _deviceKey;
}

CString SNotificationLogicHelper::BlockedListPath() const {
  const CString key = GetDeviceKey();
  if (key.IsEmpty()) return CString();
  return SUtil::GetUserTempFolder() + L"BLOCKS" + key + L".dat";
}

void SNotificationLogicHelper::initBlockedList() {
  constexpr const wchar_t* kFunction = L"SNotificationLogicHelper::initBlockedList";
  const CString path = BlockedListPath();
  _Log(1, kFunction, __LINE__, L"[%s] Path > %s", kFunction, path.GetString());
  std::lock_guard<std::mutex> hold(_lock);
  _blockedItems.clear();
  if (path.IsEmpty()) return;
  const std::string file = win::WideToUtf8(path.str());
  const int64_t size = win::fs::FileSize(file);
  if (size < 0) return;
  if (size > kMaxBlockedFileBytes) {
    _Log(1, kFunction, __LINE__, L"[%s] The list is too long (%lld bytes): none is used", kFunction,
         (long long)size);
    return;
  }
  std::string content;
  if (!win::fs::ReadWholeFile(file, content)) return;
  if (content.compare(0, 3, kBom) == 0) content.erase(0, 3);

  bool invalid = false;
  for (const std::string& raw : features::SplitLines(content)) {
    const std::wstring line = win::Utf8ToWide(raw);
    _Log(1, kFunction, __LINE__, L"[%s] > %s", kFunction, line.c_str());
    const std::vector<std::wstring> fields = features::SplitFields(line, kFieldSeparator);
    SBlockedNotiItem item;
    if (fields.size() >= kFieldsNeeded) {
      item.entryNumber = LeadingNumber(fields[0]);
      item.packageName = fields[1].c_str();
      item.firstText = fields[2].c_str();
      item.secondText = fields[3].c_str();
      if (fields.size() > kFieldsNeeded) item.subKey = fields[4].c_str();
    }
    if (fields.size() < kFieldsNeeded || line.empty() || item.entryNumber == -1) {
      invalid = true;
      break;
    }
    _blockedItems.push_back(item);
  }
  if (invalid) {
    _Log(1, kFunction, __LINE__, L"[%s] Invalid list: deleted", kFunction);
    _blockedItems.clear();
    std::remove(file.c_str());
  }
}

int SNotificationLogicHelper::CheckIsBlockNotification(CString packageName, CString subKey) {
  constexpr const wchar_t* kFunction = L"SNotificationLogicHelper::CheckIsBlockNotification";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  const bool bySubKey = packageName == kOwnPackage && !subKey.IsEmpty();
  std::lock_guard<std::mutex> hold(_lock);
  for (const SBlockedNotiItem& item : _blockedItems) {
    if (item.packageName != packageName) continue;
    if (!bySubKey || item.subKey == subKey) return 1;
  }
  return 0;
}

void SNotificationLogicHelper::ClearAllBlockedItems() {
  std::lock_guard<std::mutex> hold(_lock);
  _blockedItems.clear();
}

std::vector<SBlockedNotiItem> SNotificationLogicHelper::GetBlockedItems() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _blockedItems;
}
