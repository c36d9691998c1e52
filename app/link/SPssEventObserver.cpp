#include "app/link/SPssEventObserver.h"

#include "corvex/Log.h"

namespace {
using Record = SPssEventInvokeArgument;
using Delegate = IPssEventDelegate;
}  // namespace

void SPssEventObserver::OnPlayNotificationSoundEvent() {
  Broadcast(L"OnPlayNotificationSoundEvent()", [](Delegate* d) { d->OnPlayNotificationSoundEvent(); });
}

void SPssEventObserver::OnSrcStateChangedEvent() {
  Broadcast(L"OnSrcStateChangedEvent()", [](Delegate* d) { d->OnSrcStateChangedEvent(); });
}

void SPssEventObserver::OnIdcDragStartEvent(int osVersion) {
  Broadcast(L"OnIdcDragStartEvent(osVersion)", [&](Delegate* d) { d->OnIdcDragStartEvent(osVersion); });
}

void SPssEventObserver::OnIdcErrorEvent() {
  Broadcast(L"OnIdcErrorEvent()", [](Delegate* d) { d->OnIdcErrorEvent(); });
}

void SPssEventObserver::OnIdcCallEvent() {
  Broadcast(L"OnIdcCallEvent()", [](Delegate* d) { d->OnIdcCallEvent(); });
}

void SPssEventObserver::OnAutoDragDropEvent(BOOL isLock) {
  static const wchar_t kFn[] = L"SPssEventObserver::OnAutoDragDropEvent";
  _Log(1, kFn, __LINE__, L"OnAutoDragDropEvent()");
  Broadcast(L"OnAutoDragDropEvent(isLock)", [&](Delegate* d) { d->OnAutoDragDropEvent(isLock); });
}

void SPssEventObserver::OnShowFileShareNotice() {
  Broadcast(L"OnShowFileShareNotice()", [](Delegate* d) { d->OnShowFileShareNotice(); });
}

void SPssEventObserver::OnDisplayChanged(BOOL isVertical) {
  Broadcast(L"OnDisplayChanged(isVertical)", [&](Delegate* d) { d->OnDisplayChanged(isVertical); });
}

void SPssEventObserver::OnDeviceScreenOn(int state) {
  Broadcast(L"OnDeviceScreenOn(state)", [&](Delegate* d) { d->OnDeviceScreenOn(state); });
}

void SPssEventObserver::OnDeviceScreenOff(int state) {
  Broadcast(L"OnDeviceScreenOff(state)", [&](Delegate* d) { d->OnDeviceScreenOff(state); });
}

void SPssEventObserver::OnTogglePSS() {
  Broadcast(L"OnTogglePSS()", [](Delegate* d) { d->OnTogglePSS(); });
}

void SPssEventObserver::OnClipboardCopyEvent(int type) {
  Broadcast(L"OnClipboardCopyEvent(type)", [&](Delegate* d) { d->OnClipboardCopyEvent(type); });
}

void SPssEventObserver::OnPSSResolutionChangedEvent() {
  Broadcast(L"OnPSSResolutionChangedEvent()", [](Delegate* d) { d->OnPSSResolutionChangedEvent(); });
}

void SPssEventObserver::OnWFDPausedEvent(BOOL isPauseRequested) {
  Broadcast(L"OnWFDPausedEvent(isPauseRequested)",
            [&](Delegate* d) { d->OnWFDPausedEvent(isPauseRequested); });
}

void SPssEventObserver::SetTogglePSSEvent() { PostEvent(std::make_unique<Record>(TOGGLE_PSS)); }

void SPssEventObserver::PostEvent(std::unique_ptr<Record> record) {
  observer_detail::Post(std::move(record), kCategory, this, IsClosed());
}

void SPssEventObserver::Dispatcher_Invoked(SInvokeArgument* argument) {
  const observer_detail::DeliveryLog log(L"SPssEventObserver::Dispatcher_Invoked", argument);
  const Record* record = observer_detail::Deliverable<Record>(argument, kCategory, IsClosed());
  if (!record) return;
  switch (record->eventIndex) {
    case PLAY_NOTIFICATION_SOUND:
      OnPlayNotificationSoundEvent();
      break;
    case SRC_STATE_CHANGED:
      OnSrcStateChangedEvent();
      break;
    case IDC_DRAG_START:
      OnIdcDragStartEvent(record->osVersion);
      break;
    case IDC_ERROR:
      OnIdcErrorEvent();
      break;
    case IDC_CALL:
      OnIdcCallEvent();
      break;
    case AUTO_DRAG_DROP:
      OnAutoDragDropEvent(record->isLock);
      break;
    case SHOW_FILE_SHARE_NOTICE:
      OnShowFileShareNotice();
      break;
    case DISPLAY_CHANGED:
      OnDisplayChanged(record->isVertical);
      break;
    case DEVICE_SCREEN_ON:
      OnDeviceScreenOn(record->state);
      break;
    case DEVICE_SCREEN_OFF:
      OnDeviceScreenOff(record->state);
      break;
    case TOGGLE_PSS:
      OnTogglePSS();
      break;
    case CLIPBOARD_COPY:
      OnClipboardCopyEvent(record->type);
      break;
    case PSS_RESOLUTION_CHANGED:
      OnPSSResolutionChangedEvent();
      break;
    case WFD_PAUSED:
      OnWFDPausedEvent(record->state);
      break;
    default:
      break;
  }
}
