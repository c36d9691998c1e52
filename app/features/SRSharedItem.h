// The entries the PC keeps about a connected phone: the record every entry carries (the entry
// for a file received from the phone is a plain one), the favourite app of the phone and the
// office-share task. Items are plain records without locks; the list that holds them guards
// its containers (SRSharedItemListCtrl).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text/CString.h"

class SRSharedItem {
 public:
  SRSharedItem() = default;
  SRSharedItem(const SRSharedItem&) = default;
  SRSharedItem& operator=(const SRSharedItem&) = default;
  virtual ~SRSharedItem() = default;

  // The user clicked the item / chose its action; nothing by default.
  virtual void onClickItem(int) {}
  virtual void onActionNoti(int) {}

  int32_t itemId = -1;
  int32_t itemKind = -1;
  int64_t iconSize = 0;  // favourite app: its icon's bytes in the phone's icon file
  CString packageName;
  CString label;
  CString title;
  CString text;
  CString timeText;
  CString iconPath;  // favourite app: the cached icon file
  CString appId;     // favourite app: its activity name
  CString activityName;
  CString tag;
  CString savedFolder;
  int32_t typeCode = 0;
};

class SRNotiItem : public SRSharedItem {};

class SRFavorAppItem : public SRNotiItem {
 public:
  static constexpr int32_t kFavoriteAppKind = 3;

  SRFavorAppItem() {
    itemKind = kFavoriteAppKind;
    typeCode = -1;
  }

  // Asks the phone to open the app: the launch-app request with the package, the activity and
  // the tag (features::IFeatureHost::SendMainRequest_General); nothing without a phone. On the
  // caller's thread; no answer is awaited.
  void onClickItem(int) override;

  // Set by no producer; copied with the item.
  CString extraText;
  int32_t extraNumber = 0;
};

// The office-share task the phone announces when its office suite is ready to share.
class RTaskItem : public SRSharedItem {
 public:
  static constexpr int32_t kOfficeItemId = 10000;
  static constexpr const wchar_t* kOfficePackage = L"hancom.office";
  static constexpr const wchar_t* kOfficeTitle = L"Hancom office is ready to be shared";
  static constexpr const wchar_t* kOfficeTaskName = L"Office";

  // The office task item: its fixed number, package, title and task name, the text the
  // phone's office-state request carries and the time "%02d:%02d" of hour and minute.
  static std::unique_ptr<RTaskItem> MakeOfficeItem(const CString& text, int hour, int minute);
  // The same at the local time.
  static std::unique_ptr<RTaskItem> MakeOfficeItem(const CString& text);

  CString taskName;
};
