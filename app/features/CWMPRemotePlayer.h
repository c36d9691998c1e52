// The hand-over of a video address to the media player application, which plays it on its own
// from a start position once the hand-over is done. Where the system remotes the Windows Media
// Player control to the player application, this system starts the player application with
// the address and the start (win::process::PlayMediaUrl).
//
// Threads: any; each call stands alone.
#pragma once

#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

namespace features {

// What the video-link player plays through.
class IVideoPlayback {
 public:
  virtual ~IVideoPlayback() = default;
  // Opens and plays the address from start (seconds); a COM result, negative on failure.
  virtual win::HRESULT OpenUrlWithTimeStart(const CString& url, float start) = 0;
};

}  // namespace features

class CWMPRemotePlayer : public features::IVideoPlayback {
 public:
  // The process's player, made on first use.
  static CWMPRemotePlayer* GetInstance();

  // Prepares a hand-over. There is no control to host here: the player application is
  // started directly, so this always succeeds.
  win::HRESULT InitWMPRemotePlayer();
  // E_FAIL when the address cannot be handed over (not http or https, or no program plays it).
  win::HRESULT OpenUrlWithTimeStart(const CString& url, float start) override;
};
