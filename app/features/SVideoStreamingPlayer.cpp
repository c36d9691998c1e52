#include "app/features/SVideoStreamingPlayer.h"

#include <cwchar>

#include "app/features/SMediaShareSubLogic.h"
#include "corvex/Log.h"
#include "platform/fs/Fs.h"

SVideoStreamingPlayer::SVideoStreamingPlayer(features::IMediaShareHost& host,
                                             features::IVideoPlayback& playback)
    : _host(host), _playback(playback) {}

SVideoStreamingPlayer::~SVideoStreamingPlayer() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> hold(_lock);
    worker = std::move(_worker);
  }
  // Not under the lock: the worker takes it to read its address.
  if (worker.joinable()) worker.join();
}

bool SVideoStreamingPlayer::OpenVideoShare(const CString& address) {
  // Taken here rather than by the worker, so that a second share right after the first one
  // finds it taken.
  int idle = 0;
  if (!_playing.compare_exchange_strong(idle, 1)) return false;
  std::lock_guard<std::mutex> hold(_lock);
  if (_worker.joinable()) _worker.join();  // it has finished: the flag was clear
  _address = address;
  _worker = std::thread([this] { VideoPlay(); });
  return true;
}

CString SVideoStreamingPlayer::MediaAddress(const CString& url) {
  const int size = url.Find(L"&size=");
  return size < 0 ? url : url.Left(size);
}

int SVideoStreamingPlayer::StartSeconds(const CString& url) {
  const int pos = url.Find(L"&pos=");
  if (pos < 0) return 0;
  const int from = pos + 5;
  const int need = url.Find(L"&need=", from);
  const CString text = need < 0 ? url.Mid(from) : url.Mid(from, need - from);
  const double ms = std::wcstod(text.GetString(), nullptr);
  // A position the phone cannot have reached (negative, or past a day) starts at the beginning.
  if (!(ms > 0) || ms > 24.0 * 3600 * 1000) return 0;
  return int(static_cast<long long>(ms) / 1000);
}

void SVideoStreamingPlayer::VideoPlay() {
  constexpr const wchar_t* kFunction = L"SVideoStreamingPlayer::VideoPlay";
  _playing = 1;
  CString url;
  {
    std::lock_guard<std::mutex> hold(_lock);
    url = _address;
  }
  url.Replace(L"ipaddr", _host.GetDeviceIP());
  if (const int http = url.Find(L"http"); http > 0) url.Delete(0, http);
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[%s] url : %s\n", kFunction, url.GetString());
  // What opening the port gives is not looked at: an open port, or none, plays all the same.
  _host.OpenVideoPort(url);
  const int start = StartSeconds(url);
  if (win::SUCCEEDED(_playback.OpenUrlWithTimeStart(MediaAddress(url), float(start))))
    _Log(1, kFunction, __LINE__, L"[MorvaneKelda Connection] CWMPRemotePlayer  sucess");
  _playing = 0;
}
