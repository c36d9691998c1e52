#include "app/link/SMusicStreamingEventObserver.h"

namespace {
using Record = SMusicStreamingEventInvokeArgument;
using Delegate = IMusicStreamingEventObserver;
}  // namespace

void SMusicStreamingEventObserver::OnShowMusicController() {
  Broadcast(L"OnShowMusicController()", [](Delegate* d) { d->OnShowMusicController(); });
}

void SMusicStreamingEventObserver::OnHideMusicController() {
  Broadcast(L"OnHideMusicController()", [](Delegate* d) { d->OnHideMusicController(); });
}

void SMusicStreamingEventObserver::OnShowErrorPopupNotSupportedFormat() {
  Broadcast(L"OnShowErrorPopupNotSupportedFormat()",
            [](Delegate* d) { d->OnShowErrorPopupNotSupportedFormat(); });
}

void SMusicStreamingEventObserver::OnShowErrorPopupNoAudioOutput() {
  Broadcast(L"OnShowErrorPopupNoAudioOutput()", [](Delegate* d) { d->OnShowErrorPopupNoAudioOutput(); });
}

void SMusicStreamingEventObserver::OnDuettoMusicData(CString albumArt, CString title, CString artist,
                                                     BOOL bSetButtonStatePause) {
  Broadcast(L"OnDuettoMusicData(albumArt,title,artist,bSetButtonStatePause)",
            [&](Delegate* d) { d->OnDuettoMusicData(albumArt, title, artist, bSetButtonStatePause); });
}

void SMusicStreamingEventObserver::PostEvent(std::unique_ptr<Record> record) {
  observer_detail::Post(std::move(record), kCategory, this, IsClosed());
}

void SMusicStreamingEventObserver::Dispatcher_Invoked(SInvokeArgument* argument) {
  const observer_detail::DeliveryLog log(L"SMusicStreamingEventObserver::Dispatcher_Invoked", argument);
  const Record* record = observer_detail::Deliverable<Record>(argument, kCategory, IsClosed());
  if (!record) return;
  switch (record->eventIndex) {
    case SHOW_MUSIC_CONTROLLER:
      OnShowMusicController();
      break;
    case HIDE_MUSIC_CONTROLLER:
      OnHideMusicController();
      break;
    case MUSIC_DATA:
      OnDuettoMusicData(record->albumArt, record->title, record->artist, record->bSetButtonStatePause);
      break;
    case SHOW_ERROR_POPUP_NOT_SUPPORTED_FORMAT:
      OnShowErrorPopupNotSupportedFormat();
      break;
    case SHOW_ERROR_POPUP_NO_AUDIO_OUTPUT:
      OnShowErrorPopupNoAudioOutput();
      break;
    default:
      break;
  }
}
