// The music controller's events. The music streaming logic posts them from its threads; on
// the UI thread the observer tells the windows that registered (none does yet, so the
// events reach an empty list).
//
// Threads: PostEvent on any thread; everything else on the UI thread.
#pragma once

#include <memory>

#include "app/link/Observer.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

// Implemented by a window that shows the music controller. The slots keep their order.
class IMusicStreamingEventObserver {
 public:
  virtual void OnShowMusicController() = 0;
  virtual void OnHideMusicController() = 0;
  virtual void OnShowErrorPopupNotSupportedFormat() = 0;
  virtual void OnShowErrorPopupNoAudioOutput() = 0;
  virtual void OnDuettoMusicData(CString albumArt, CString title, CString artist,
                                 BOOL bSetButtonStatePause) = 0;

 protected:
  ~IMusicStreamingEventObserver() = default;
};

// Category 106: the current track (MUSIC_DATA).
class SMusicStreamingEventInvokeArgument : public SEventInvokeArgument {
 public:
  using SEventInvokeArgument::SEventInvokeArgument;
  CString albumArt;
  CString title;
  CString artist;
  BOOL bSetButtonStatePause = 0;
};

class SMusicStreamingEventObserver : public IMusicStreamingEventObserver,
                                     public Observer<IMusicStreamingEventObserver>,
                                     public IDispatcherInvokeDelegate {
 public:
  static constexpr int kCategory = 106;
  // The event indices; the track data comes third, before the two error popups.
  enum Event : int {
    SHOW_MUSIC_CONTROLLER = 0,
    HIDE_MUSIC_CONTROLLER = 1,
    MUSIC_DATA = 2,
    SHOW_ERROR_POPUP_NOT_SUPPORTED_FORMAT = 3,
    SHOW_ERROR_POPUP_NO_AUDIO_OUTPUT = 4,
  };

  // Broadcasts: each calls the same slot on every registered delegate.
  void OnShowMusicController() override;
  void OnHideMusicController() override;
  void OnShowErrorPopupNotSupportedFormat() override;
  void OnShowErrorPopupNoAudioOutput() override;
  void OnDuettoMusicData(CString albumArt, CString title, CString artist, BOOL bSetButtonStatePause) override;

  // A record filled by its source; the category and the target are set here.
  void PostEvent(std::unique_ptr<SMusicStreamingEventInvokeArgument> record);

  void Dispatcher_Invoked(SInvokeArgument* record) override;
};
