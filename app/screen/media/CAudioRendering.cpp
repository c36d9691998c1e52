#include "app/screen/media/CAudioRendering.h"

#include <chrono>

#include "corvex/Log.h"

namespace MorvaneKeldaMain {

namespace {
const win::WAVEFORMATEX kFormat = {win::WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
}

CAudioRendering::CAudioRendering() : _thread([this] { AudioPcmPlayerTh(); }) {}

CAudioRendering::~CAudioRendering() { Stop(); }

void CAudioRendering::Stop() {
  _stop = true;
  _queue.Wake();
  if (_thread.joinable()) _thread.join();
  _queue.Shutdown();
}

void CAudioRendering::OnDeviceEvent(win::HWAVEOUT, win::UINT message, win::DWORD_PTR instance,
                                    win::DWORD_PTR param1, win::DWORD_PTR) {
  if (message != win::WOM_DONE) return;
  auto* self = reinterpret_cast<CAudioRendering*>(instance);
  auto* header = reinterpret_cast<win::WAVEHDR*>(param1);
  {
    std::lock_guard<std::mutex> lock(self->_finishedLock);
    self->_finished.push_back(reinterpret_cast<Block*>(header->dwUser));
  }
  --self->_pending;
  self->_firstBlockDone = true;
}

void CAudioRendering::FreeFinished() {
  std::vector<Block*> finished;
  {
    std::lock_guard<std::mutex> lock(_finishedLock);
    finished.swap(_finished);
  }
  for (Block* block : finished) {
    win::waveOutUnprepareHeader(_device, &block->header, sizeof(block->header));
    delete block;
  }
}

bool CAudioRendering::InitWaveOut() {
  static constexpr wchar_t kMethod[] = L"CAudioRendering::InitWaveOut";
  const win::MMRESULT result =
      win::waveOutOpen(&_device, win::WAVE_MAPPER, &kFormat, win::DWORD_PTR(&OnDeviceEvent),
                       win::DWORD_PTR(this), win::CALLBACK_FUNCTION);
  if (result != win::MMSYSERR_NOERROR) {
    wchar_t text[256] = {};
    win::waveOutGetErrorTextW(result, text, 256);
    _Log(1, kMethod, __LINE__, L"Fail. %s", text);
    _device = nullptr;
    return false;
  }
  win::WAVEOUTCAPSW caps{};
  if (win::waveOutGetDevCapsW(0, &caps, sizeof(caps)) == win::MMSYSERR_NOERROR &&
      (caps.dwSupport & win::WAVECAPS_VOLUME)) {
    win::waveOutSetVolume(_device, 0xFFFFFFFF);
    win::DWORD volume = 0;
    win::waveOutGetVolume(_device, &volume);
    _Log(1, kMethod, __LINE__, L"left volume is %d and right volume is %d", int(volume & 0xFFFF),
         int(volume >> 16));
  } else {
    _Log(1, kMethod, __LINE__, L"Volume setting is fail.");
  }
  return true;
}

void CAudioRendering::AudioPcmPlayerTh() {
  static constexpr wchar_t kMethod[] = L"CAudioRendering::AudioPcmPlayerTh";
  _Log(1, kMethod, __LINE__, L"(+)------>");
  _queue.SetStartThreshold(1);
  while (!_stop.load()) {
    FreeFinished();
    PacketQueue::Entry entry;
    const int before = _queue.WaitPop(entry, _stop, std::chrono::milliseconds(20));
    if (before <= 0) {
      if (before < 0) break;
      continue;
    }
    if (!_device && !_openFailed && !InitWaveOut()) {
      _openFailed = true;
      _Log(1, kMethod, __LINE__, L"CreateAudioRenderer error, fRet: %d", 0);
      break;
    }
    if (_skip.load() > 0) {
      _Log(1, kMethod, __LINE__, L"audio skip count: %d", _skip.load());
      --_skip;
      ++_skipped;
      continue;
    }
    if (before > 15) _Log(1, kMethod, __LINE__, L"pcm_qcount: %d", before);
    if (_pending.load() >= kMaxPendingBlocks) {
      ++_dropped;
      continue;
    }
    auto block = std::make_unique<Block>();
    block->data = std::move(entry.data);
    block->header.lpData = reinterpret_cast<char*>(block->data.data());
    block->header.dwBufferLength = win::DWORD(block->data.size());
    block->header.dwUser = win::DWORD_PTR(block.get());
    if (win::waveOutPrepareHeader(_device, &block->header, sizeof(block->header)) != win::MMSYSERR_NOERROR) {
      _Log(1, kMethod, __LINE__, L"waveOutPrepareHeader failed");
      continue;
    }
    ++_pending;
    if (win::waveOutWrite(_device, &block->header, sizeof(block->header)) != win::MMSYSERR_NOERROR) {
      --_pending;
      _Log(1, kMethod, __LINE__, L"waveOutWrite failed");
      continue;
    }
    ++_written;
    block.release();  // the device's until it comes back finished
  }
  if (_device) {
    if (win::waveOutReset(_device) == win::MMSYSERR_NOERROR) {
      FreeFinished();
      win::waveOutClose(_device);
    }
    _device = nullptr;
  }
  _firstBlockDone = false;
  _Log(1, kMethod, __LINE__, L"(-)<------");
}

}  // namespace MorvaneKeldaMain
