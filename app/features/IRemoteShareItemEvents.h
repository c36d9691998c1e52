// The remote-shared-item events that the user interface hears of, through the observer pool:
// dispatcher category 105 with the event's index.
#pragma once

#include "platform/text/CString.h"

namespace features {

class IRemoteShareItemEvents {
 public:
  static constexpr int kCategory = 105;
  static constexpr int kShowPopupRemoteNotification = 4;
  static constexpr int kFavorAppDownloadCompleted = 7;
  static constexpr int kSelectedFavorAppAdded = 8;
  static constexpr int kSelectedFavorAppRemoved = 10;

  virtual ~IRemoteShareItemEvents() = default;
  // Any thread; the pool hands each event to the UI thread.
  virtual void SetSelectedFavorAppAddedEvent(const CString& appId, const CString& packageName) = 0;
  virtual void SetSelectedFavorAppRemovedEvent(const CString& appId, const CString& packageName) = 0;
  // A new entry (the item's number) is in the remote shared item list.
  virtual void SetShowPopupRemoteNotification(int itemId) = 0;
  // 1 when icons were written in this download, 0 when every cached icon was valid.
  virtual void SetFavorAppDownloadCompleted(int iconsWritten) = 0;
};

}  // namespace features
