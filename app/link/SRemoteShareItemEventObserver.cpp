#include "app/link/SRemoteShareItemEventObserver.h"

#include "corvex/Log.h"

namespace {

using Record = SRemoteShareItemEventInvokeArgument;
using Delegate = IRemoteShareItemEventDelegate;

void LogName(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s]", function); }

std::unique_ptr<Record> Logged(const wchar_t* function, int index) {
  LogName(function);
  return std::make_unique<Record>(index);
}

}  // namespace

void SRemoteShareItemEventObserver::OnNewRemoteNotiItemAddedEvent(int id) {
  LogName(L"SRemoteShareItemEventObserver::OnNewRemoteNotiItemAddedEvent");
  Broadcast(L"OnNewRemoteNotiItemAddedEvent(id)", [&](Delegate* d) { d->OnNewRemoteNotiItemAddedEvent(id); });
}

void SRemoteShareItemEventObserver::OnNewRecentAppItemAddedEvent() {
  LogName(L"SRemoteShareItemEventObserver::OnNewRecentAppItemAddedEvent");
  Broadcast(L"OnNewRecentAppItemAddedEvent()", [](Delegate* d) { d->OnNewRecentAppItemAddedEvent(); });
}

void SRemoteShareItemEventObserver::OnNewRemoteTaskItemAddedEvent() {
  LogName(L"SRemoteShareItemEventObserver::OnNewRemoteTaskItemAddedEvent");
  Broadcast(L"OnNewRemoteTaskItemAddedEvent()", [](Delegate* d) { d->OnNewRemoteTaskItemAddedEvent(); });
}

void SRemoteShareItemEventObserver::OnRemoteSharedItemListUpdate() {
  LogName(L"SRemoteShareItemEventObserver::OnRemoteSharedItemListUpdate");
  Broadcast(L"OnRemoteSharedItemListUpdate()", [](Delegate* d) { d->OnRemoteSharedItemListUpdate(); });
}

void SRemoteShareItemEventObserver::OnShowPopupRemoteNotification(int id) {
  LogName(L"SRemoteShareItemEventObserver::OnShowPopupRemoteNotification");
  Broadcast(L"OnShowPopupRemoteNotification(id)", [&](Delegate* d) { d->OnShowPopupRemoteNotification(id); });
}

void SRemoteShareItemEventObserver::OnRemoveNotification(CString pkgName, int itemId) {
  LogName(L"SRemoteShareItemEventObserver::OnRemoveNotification");
  Broadcast(L"OnRemoveNotification(pkgName, itemId)",
            [&](Delegate* d) { d->OnRemoveNotification(pkgName, itemId); });
}

void SRemoteShareItemEventObserver::OnRemoveNotification(CString pkgName, CString notiId) {
  LogName(L"SRemoteShareItemEventObserver::OnRemoveNotification");
  Broadcast(L"OnRemoveNotification(pkgName, notiId)",
            [&](Delegate* d) { d->OnRemoveNotification(pkgName, notiId); });
}

void SRemoteShareItemEventObserver::OnFavorAppDownloadCompleted(BOOL needToRefresh) {
  LogName(L"SRemoteShareItemEventObserver::OnFavorAppDownloadCompleted");
  Broadcast(L"OnFavorAppDownloadCompleted(needToRefresh)",
            [&](Delegate* d) { d->OnFavorAppDownloadCompleted(needToRefresh); });
}

void SRemoteShareItemEventObserver::OnSelectedFavorAppAddedEvent(CString appId, CString pkgName) {
  LogName(L"SRemoteShareItemEventObserver::OnSelectedFavorAppAddedEvent");
  Broadcast(L"OnSelectedFavorAppAddedEvent(appId, pkgName)",
            [&](Delegate* d) { d->OnSelectedFavorAppAddedEvent(appId, pkgName); });
}

void SRemoteShareItemEventObserver::OnSelectedFavorAppAddedWithPositionEvent(CString appId, int pos) {
  LogName(L"SRemoteShareItemEventObserver::OnSelectedFavorAppAddedWithPositionEvent");
  Broadcast(L"OnSelectedFavorAppAddedWithPositionEvent(appId, pos)",
            [&](Delegate* d) { d->OnSelectedFavorAppAddedWithPositionEvent(appId, pos); });
}

void SRemoteShareItemEventObserver::OnSelectedFavorAppRemovedEvent(CString appId, CString pkgName) {
  LogName(L"SRemoteShareItemEventObserver::OnSelectedFavorAppRemovedEvent");
  Broadcast(L"OnSelectedFavorAppRemovedEvent(appId, pkgName)",
            [&](Delegate* d) { d->OnSelectedFavorAppRemovedEvent(appId, pkgName); });
}

void SRemoteShareItemEventObserver::OnFavorAppRemovedEvent(CString appId, CString pkgName) {
  LogName(L"SRemoteShareItemEventObserver::OnFavorAppRemovedEvent");
  Broadcast(L"OnFavorAppRemovedEvent(appId, pkgName)",
            [&](Delegate* d) { d->OnFavorAppRemovedEvent(appId, pkgName); });
}

void SRemoteShareItemEventObserver::OnCurrentAppIsRegisteredFavorApp(BOOL isSelected, BOOL isFavorapp) {
  LogName(L"SRemoteShareItemEventObserver::OnCurrentAppIsRegisteredFavorApp");
  Broadcast(L"OnCurrentAppIsRegisteredFavorApp(isSelected, isFavorapp)",
            [&](Delegate* d) { d->OnCurrentAppIsRegisteredFavorApp(isSelected, isFavorapp); });
}

void SRemoteShareItemEventObserver::SetNewRemoteNotiItemAddedEvent(int id) {
  auto record =
      Logged(L"SRemoteShareItemEventObserver::SetNewRemoteNotiItemAddedEvent", NEW_REMOTE_NOTI_ITEM_ADDED);
  record->id = id;
  PostEvent(std::move(record));
}

void SRemoteShareItemEventObserver::SetShowPopupRemoteNotification(int id) {
  auto record = Logged(L"SRemoteShareItemEventObserver::SetShowPopupRemoteNotification",
                       SHOW_POPUP_REMOTE_NOTIFICATION);
  record->id = id;
  PostEvent(std::move(record));
}

void SRemoteShareItemEventObserver::SetRemoveNotification(const CString& pkgName, const CString& notiId) {
  auto record = Logged(L"SRemoteShareItemEventObserver::SetRemoveNotification", REMOVE_NOTIFICATION_BY_ID);
  record->pkgName = pkgName;
  record->notiId = notiId;
  PostEvent(std::move(record));
}

void SRemoteShareItemEventObserver::SetFavorAppDownloadCompleted(BOOL needToRefresh) {
  auto record =
      Logged(L"SRemoteShareItemEventObserver::SetFavorAppDownloadCompleted", FAVOR_APP_DOWNLOAD_COMPLETED);
  record->needToRefresh = needToRefresh;
  PostEvent(std::move(record));
}

void SRemoteShareItemEventObserver::SetSelectedFavorAppAddedEvent(const CString& appId,
                                                                  const CString& pkgName) {
  auto record =
      Logged(L"SRemoteShareItemEventObserver::SetSelectedFavorAppAddedEvent", SELECTED_FAVOR_APP_ADDED);
  record->appId = appId;
  record->pkgName = pkgName;
  PostEvent(std::move(record));
}

void SRemoteShareItemEventObserver::SetSelectedFavorAppRemovedEvent(const CString& appId,
                                                                    const CString& pkgName) {
  auto record =
      Logged(L"SRemoteShareItemEventObserver::SetSelectedFavorAppRemovedEvent", SELECTED_FAVOR_APP_REMOVED);
  record->appId = appId;
  record->pkgName = pkgName;
  PostEvent(std::move(record));
}

void SRemoteShareItemEventObserver::PostEvent(std::unique_ptr<Record> record) {
  observer_detail::Post(std::move(record), kCategory, this, IsClosed());
}

void SRemoteShareItemEventObserver::Dispatcher_Invoked(SInvokeArgument* argument) {
  const observer_detail::DeliveryLog log(L"SRemoteShareItemEventObserver::Dispatcher_Invoked", argument);
  const Record* record = observer_detail::Deliverable<Record>(argument, kCategory, IsClosed());
  if (!record) return;
  switch (record->eventIndex) {
    case NEW_REMOTE_NOTI_ITEM_ADDED:
      OnNewRemoteNotiItemAddedEvent(record->id);
      break;
    case NEW_RECENT_APP_ITEM_ADDED:
      OnNewRecentAppItemAddedEvent();
      break;
    case NEW_REMOTE_TASK_ITEM_ADDED:
      OnNewRemoteTaskItemAddedEvent();
      break;
    case REMOTE_SHARED_ITEM_LIST_UPDATE:
      OnRemoteSharedItemListUpdate();
      break;
    case SHOW_POPUP_REMOTE_NOTIFICATION:
      OnShowPopupRemoteNotification(record->id);
      break;
    case FAVOR_APP_DOWNLOAD_COMPLETED:
      OnFavorAppDownloadCompleted(record->needToRefresh);
      break;
    case SELECTED_FAVOR_APP_ADDED:
      OnSelectedFavorAppAddedEvent(record->appId, record->pkgName);
      break;
    case SELECTED_FAVOR_APP_ADDED_WITH_POSITION:
      OnSelectedFavorAppAddedWithPositionEvent(record->appId, record->pos);
      break;
    case SELECTED_FAVOR_APP_REMOVED:
      OnSelectedFavorAppRemovedEvent(record->appId, record->pkgName);
      break;
    case FAVOR_APP_REMOVED:
      OnFavorAppRemovedEvent(record->appId, record->pkgName);
      break;
    case REMOVE_NOTIFICATION_BY_ID:
      OnRemoveNotification(record->pkgName, record->notiId);
      break;
    case REMOVE_NOTIFICATION_BY_ITEM:
      OnRemoveNotification(record->pkgName, record->id);
      break;
    case CURRENT_APP_IS_REGISTERED_FAVOR_APP:
      OnCurrentAppIsRegisteredFavorApp(record->isSelected, record->isFavorapp);
      break;
    default:
      break;
  }
}
