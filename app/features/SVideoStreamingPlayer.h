// The video-link player: the phone shares the video it plays as an address on its own web
// service ("http://ipaddr:<port>/...&size=...&pos=<ms>&need=..."), and a worker thread opens
// the video's port over the phone link and hands the address to the media player application
// from the position the phone reached.
//
// Threads: OpenVideoShare on its caller's thread (the UI thread or the device logic's), the
// playback on the player's worker thread. One playback at a time: a share that arrives while
// one is being opened is dropped.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "app/features/CWMPRemotePlayer.h"
#include "platform/text/CString.h"

namespace features {
class IMediaShareHost;
}

class SVideoStreamingPlayer {
 public:
  SVideoStreamingPlayer(features::IMediaShareHost& host, features::IVideoPlayback& playback);
  // Waits for a running playback's worker.
  ~SVideoStreamingPlayer();
  SVideoStreamingPlayer(const SVideoStreamingPlayer&) = delete;
  SVideoStreamingPlayer& operator=(const SVideoStreamingPlayer&) = delete;

  // Starts the worker on the address; false (and nothing done) while one is being opened.
  bool OpenVideoShare(const CString& address);
  // The worker's work, for the stored address.
  void VideoPlay();
  bool IsPlaying() const { return _playing; }

  // The parts of an address from the phone (its host already replaced): the media address
  // before "&size=", and the start in whole seconds from "&pos=" (milliseconds) up to "&need=".
  static CString MediaAddress(const CString& url);
  static int StartSeconds(const CString& url);

 private:
  features::IMediaShareHost& _host;
  features::IVideoPlayback& _playback;
  std::mutex _lock;  // the address and the thread object
  CString _address;
  std::thread _worker;
  std::atomic<int> _playing{0};
};
