#include "platform/audio/WaveOut.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace win {

namespace audio {

namespace {

std::mutex gFactoryLock;
OutputFactory gFactory;

class NullOutput : public OutputDevice {
 public:
  explicit NullOutput(const WAVEFORMATEX& format)
      : _bytesPerSecond(std::max<DWORD>(format.nAvgBytesPerSec, 1)) {}
  void Play(const uint8_t*, size_t length) override {
    const auto duration = std::chrono::microseconds(uint64_t(length) * 1000000 / _bytesPerSecond);
    // Paced from the end of the last block, so that blocks written back to back keep the rate.
    const auto now = std::chrono::steady_clock::now();
    if (_next < now) _next = now;
    _next += duration;
    std::unique_lock<std::mutex> lock(_lock);
    _wake.wait_until(lock, _next, [this] { return _aborted; });
    if (_aborted) _next = std::chrono::steady_clock::now();
    _aborted = false;
  }
  void Abort() override {
    {
      std::lock_guard<std::mutex> lock(_lock);
      _aborted = true;
    }
    _wake.notify_all();
  }
  const char* Name() const override { return "null"; }

 private:
  const DWORD _bytesPerSecond;
  std::chrono::steady_clock::time_point _next{};
  std::mutex _lock;
  std::condition_variable _wake;
  bool _aborted = false;
};

void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput : public OutputDevice {
 public:
  AlsaOutput(snd_pcm_t* pcm, const WAVEFORMATEX& format)
      : _pcm(pcm), _frameBytes(std::max<WORD>(format.nBlockAlign, 1)) {}
  ~AlsaOutput() override {
    snd_pcm_drop(_pcm);
    snd_pcm_close(_pcm);
  }
  void Play(const uint8_t* data, size_t length) override {
    // In pieces of about 10 ms, so that an abort ends the block soon.
    const snd_pcm_uframes_t piece = 480;
    size_t frames = length / _frameBytes;
    while (frames > 0 && !_aborted.load()) {
      const snd_pcm_sframes_t n = snd_pcm_writei(_pcm, data, std::min<snd_pcm_uframes_t>(frames, piece));
      if (n < 0) {
        if (snd_pcm_recover(_pcm, int(n), 1) < 0) break;
        continue;
      }
      data += size_t(n) * _frameBytes;
      frames -= size_t(n);
    }
    if (_aborted.exchange(false)) snd_pcm_drop(_pcm), snd_pcm_prepare(_pcm);
  }
  void Abort() override { _aborted = true; }
  const char* Name() const override { return "alsa"; }

 private:
  snd_pcm_t* _pcm;
  const size_t _frameBytes;
  std::atomic<bool> _aborted{false};
};

}  // namespace

std::unique_ptr<OutputDevice> OpenAlsaOutput(const WAVEFORMATEX& format) {
  snd_lib_error_set_handler(&SilentAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                         format.nSamplesPerSec, 1, 100000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(pcm, format);
}

std::unique_ptr<OutputDevice> OpenNullOutput(const WAVEFORMATEX& format) {
  return std::make_unique<NullOutput>(format);
}

namespace test {
void SetOutputFactory(OutputFactory factory) {
  std::lock_guard<std::mutex> lock(gFactoryLock);
  gFactory = std::move(factory);
}
}  // namespace test

}  // namespace audio

struct WaveOutDevice {
  std::unique_ptr<audio::OutputDevice> output;
  WaveOutProc callback = nullptr;
  DWORD_PTR instance = 0;
  std::mutex lock;
  std::condition_variable queued;
  std::condition_variable idle;  // nothing plays or finishes
  bool busy = false;             // a block plays or its callback runs
  std::deque<WAVEHDR*> blocks;
  WAVEHDR* playing = nullptr;
  bool closing = false;
  std::atomic<DWORD> volume{0xFFFFFFFF};
  std::thread thread;

  void Notify(UINT message, DWORD_PTR param) {
    if (callback) callback(this, message, instance, param, 0);
  }

  void Finish(WAVEHDR* header) {
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
  }

  void Run() {
    std::vector<uint8_t> scaled;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      queued.wait(guard, [this] { return closing || !blocks.empty(); });
      if (blocks.empty()) break;
      WAVEHDR* header = blocks.front();
      blocks.pop_front();
      playing = header;
      busy = true;
      guard.unlock();
      const uint8_t* data = reinterpret_cast<const uint8_t*>(header->lpData);
      const DWORD v = volume.load();
      if (v != 0xFFFFFFFF) {
        // The volume is applied to the samples (16-bit, interleaved left and right).
        scaled.assign(data, data + header->dwBufferLength);
        const uint32_t gain[2] = {v & 0xFFFF, v >> 16};
        for (size_t i = 0; i + 1 < scaled.size(); i += 2) {
          int16_t s;
          std::memcpy(&s, &scaled[i], 2);
          s = int16_t(int32_t(s) * int32_t(gain[(i / 2) % 2]) / 0xFFFF);
          std::memcpy(&scaled[i], &s, 2);
        }
        data = scaled.data();
      }
      output->Play(data, header->dwBufferLength);
      // The block is played: the device no longer holds it, even while its callback runs.
      guard.lock();
      playing = nullptr;
      guard.unlock();
      Finish(header);
      guard.lock();
      busy = false;
      idle.notify_all();
    }
  }
};

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  if (!device || !format) return MMSYSERR_INVALPARAM;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if ((flags & 0x70000) != CALLBACK_FUNCTION && (flags & 0x70000) != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 || format->nChannels == 0 ||
      format->nSamplesPerSec == 0 || format->nBlockAlign != format->nChannels * 2)
    return WAVERR_BADFORMAT;
  auto d = std::make_unique<WaveOutDevice>();
  {
    std::lock_guard<std::mutex> lock(audio::gFactoryLock);
    if (audio::gFactory) d->output = audio::gFactory(*format);
  }
  if (!d->output) d->output = audio::OpenAlsaOutput(*format);
  if (!d->output) d->output = audio::OpenNullOutput(*format);
  if ((flags & 0x70000) == CALLBACK_FUNCTION) {
    d->callback = reinterpret_cast<WaveOutProc>(callback);
    d->instance = instance;
  }
  WaveOutDevice* raw = d.release();
  raw->thread = std::thread([raw] { raw->Run(); });
  *device = raw;
  raw->Notify(WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(device->lock);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  {
    std::lock_guard<std::mutex> lock(device->lock);
    if (header->dwFlags & WHDR_INQUEUE) return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    device->blocks.push_back(header);
  }
  device->queued.notify_one();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  std::deque<WAVEHDR*> dropped;
  {
    std::lock_guard<std::mutex> lock(device->lock);
    dropped.swap(device->blocks);
    if (device->playing) device->output->Abort();
  }
  for (WAVEHDR* header : dropped) device->Finish(header);
  // The block that played finishes on the device's thread; reset returns once it has.
  std::unique_lock<std::mutex> lock(device->lock);
  device->idle.wait(lock, [device] { return !device->busy; });
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> lock(device->lock);
    if (!device->blocks.empty() || device->playing) return WAVERR_STILLPLAYING;
    device->closing = true;
  }
  device->queued.notify_all();
  device->thread.join();
  device->Notify(WOM_CLOSE, 0);
  delete device;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  if (!device) return MMSYSERR_INVALHANDLE;
  device->volume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = device->volume.load();
  return MMSYSERR_NOERROR;
}

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutGetDevCapsW(UINT_PTR deviceId, WAVEOUTCAPSW* caps, UINT size) {
  if (deviceId != 0 && deviceId != UINT_PTR(WAVE_MAPPER) && deviceId != UINT_PTR(-1))
    return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(WAVEOUTCAPSW)) return MMSYSERR_INVALPARAM;
  *caps = WAVEOUTCAPSW{};
  std::wcsncpy(caps->szPname, L"Kelda wave output", 31);
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorTextW(MMRESULT error, wchar_t* text, UINT chars) {
  if (!text || chars == 0) return MMSYSERR_INVALPARAM;
  const wchar_t* message = L"Undefined external error.";
  switch (error) {
    case MMSYSERR_NOERROR:
      message = L"The command was successful.";
      break;
    case MMSYSERR_BADDEVICEID:
      message = L"The device identifier is out of range.";
      break;
    case MMSYSERR_INVALHANDLE:
      message = L"The handle is not valid.";
      break;
    case MMSYSERR_INVALPARAM:
      message = L"A parameter is not valid.";
      break;
    case WAVERR_BADFORMAT:
      message = L"The wave format is not supported.";
      break;
    case WAVERR_STILLPLAYING:
      message = L"Blocks are still playing.";
      break;
    case WAVERR_UNPREPARED:
      message = L"The header was not prepared.";
      break;
  }
  std::wcsncpy(text, message, chars - 1);
  text[chars - 1] = L'\0';
  return MMSYSERR_NOERROR;
}

}  // namespace win
