// The phone's notifications, recent apps, tasks and favourite apps as the user interface
// follows them. The phone features post them from their threads; on the UI thread the
// observer tells the main window. It is also what the favourite-app logic reports through.
//
// Threads: the posting operations (Set...) and PostEvent on any thread; everything else on
// the UI thread.
#pragma once

#include <memory>

#include "app/features/IRemoteShareItemEvents.h"
#include "app/link/Observer.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

// Implemented by the windows that show the phone's shared items. The slots keep their order.
class IRemoteShareItemEventDelegate {
 public:
  virtual void OnNewRemoteNotiItemAddedEvent(int id) = 0;
  virtual void OnNewRecentAppItemAddedEvent() = 0;
  virtual void OnNewRemoteTaskItemAddedEvent() = 0;
  virtual void OnRemoteSharedItemListUpdate() = 0;
  virtual void OnShowPopupRemoteNotification(int id) = 0;
  // By the item's number, then by the notification's id text.
  virtual void OnRemoveNotification(CString pkgName, int itemId) = 0;
  virtual void OnRemoveNotification(CString pkgName, CString notiId) = 0;
  virtual void OnFavorAppDownloadCompleted(BOOL needToRefresh) = 0;
  virtual void OnSelectedFavorAppAddedEvent(CString appId, CString pkgName) = 0;
  virtual void OnSelectedFavorAppAddedWithPositionEvent(CString appId, int pos) = 0;
  virtual void OnSelectedFavorAppRemovedEvent(CString appId, CString pkgName) = 0;
  virtual void OnFavorAppRemovedEvent(CString appId, CString pkgName) = 0;
  virtual void OnCurrentAppIsRegisteredFavorApp(BOOL isSelected, BOOL isFavorapp) = 0;

 protected:
  ~IRemoteShareItemEventDelegate() = default;
};

// Category 105.
class SRemoteShareItemEventInvokeArgument : public SEventInvokeArgument {
 public:
  using SEventInvokeArgument::SEventInvokeArgument;
  int id =
      0;  // NEW_REMOTE_NOTI_ITEM_ADDED, SHOW_POPUP_REMOTE_NOTIFICATION; REMOVE_NOTIFICATION_BY_ITEM's itemId
  int pos = 0;             // SELECTED_FAVOR_APP_ADDED_WITH_POSITION
  CString appId;           // the favourite-app events
  CString notiId;          // REMOVE_NOTIFICATION_BY_ID
  CString pkgName;         // the favourite-app and remove-notification events
  BOOL isSelected = 0;     // CURRENT_APP_IS_REGISTERED_FAVOR_APP
  BOOL isFavorapp = 0;     // CURRENT_APP_IS_REGISTERED_FAVOR_APP
  BOOL needToRefresh = 0;  // FAVOR_APP_DOWNLOAD_COMPLETED
};

// The phone features' events (features::IRemoteShareItemEvents) are four of its posting
// operations.
class SRemoteShareItemEventObserver : public IRemoteShareItemEventDelegate,
                                      public Observer<IRemoteShareItemEventDelegate>,
                                      public IDispatcherInvokeDelegate,
                                      public features::IRemoteShareItemEvents {
 public:
  // Category 105 (kCategory, from the favourite-app logic's interface). Indices 5 and 6 are
  // not used; the two removals come by the notification's id (12) and by the item's
  // number (13).
  enum Event : int {
    NEW_REMOTE_NOTI_ITEM_ADDED = 0,
    NEW_RECENT_APP_ITEM_ADDED = 1,
    NEW_REMOTE_TASK_ITEM_ADDED = 2,
    REMOTE_SHARED_ITEM_LIST_UPDATE = 3,
    SHOW_POPUP_REMOTE_NOTIFICATION = kShowPopupRemoteNotification,
    FAVOR_APP_DOWNLOAD_COMPLETED = kFavorAppDownloadCompleted,
    SELECTED_FAVOR_APP_ADDED = kSelectedFavorAppAdded,
    SELECTED_FAVOR_APP_ADDED_WITH_POSITION = 9,
    SELECTED_FAVOR_APP_REMOVED = kSelectedFavorAppRemoved,
    FAVOR_APP_REMOVED = 11,
    REMOVE_NOTIFICATION_BY_ID = 12,
    REMOVE_NOTIFICATION_BY_ITEM = 13,
    CURRENT_APP_IS_REGISTERED_FAVOR_APP = 14,
  };

  // Broadcasts: each logs its name and calls the same slot on every registered delegate.
  void OnNewRemoteNotiItemAddedEvent(int id) override;
  void OnNewRecentAppItemAddedEvent() override;
  void OnNewRemoteTaskItemAddedEvent() override;
  void OnRemoteSharedItemListUpdate() override;
  void OnShowPopupRemoteNotification(int id) override;
  void OnRemoveNotification(CString pkgName, int itemId) override;
  void OnRemoveNotification(CString pkgName, CString notiId) override;
  void OnFavorAppDownloadCompleted(BOOL needToRefresh) override;
  void OnSelectedFavorAppAddedEvent(CString appId, CString pkgName) override;
  void OnSelectedFavorAppAddedWithPositionEvent(CString appId, int pos) override;
  void OnSelectedFavorAppRemovedEvent(CString appId, CString pkgName) override;
  void OnFavorAppRemovedEvent(CString appId, CString pkgName) override;
  void OnCurrentAppIsRegisteredFavorApp(BOOL isSelected, BOOL isFavorapp) override;

  // Posting: each logs its name, builds its record and hands it to the UI thread.
  void SetNewRemoteNotiItemAddedEvent(int id);
  void SetShowPopupRemoteNotification(int id) override;
  // Reaches the delegates' removal by the notification's id text.
  void SetRemoveNotification(const CString& pkgName, const CString& notiId);
  void SetFavorAppDownloadCompleted(BOOL needToRefresh) override;
  void SetSelectedFavorAppAddedEvent(const CString& appId, const CString& pkgName) override;
  void SetSelectedFavorAppRemovedEvent(const CString& appId, const CString& pkgName) override;
  // A record filled by its source; the category and the target are set here.
  void PostEvent(std::unique_ptr<SRemoteShareItemEventInvokeArgument> record);

  void Dispatcher_Invoked(SInvokeArgument* record) override;
};
