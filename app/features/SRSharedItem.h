// The entries the PC keeps about a connected phone: the record every entry carries and the
// favourite app of the phone. Items are plain records without locks; the list that holds them
// guards its containers (SRSharedItemListCtrl).
#pragma once

#include <cstdint>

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

  // Set by no producer; copied with the item.
  CString extraText;
  int32_t extraNumber = 0;
};
