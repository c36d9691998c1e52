// The audio side of the media engine: a thread that plays the decoded, interleaved 16-bit
// PCM blocks of its queue through wave output (48 kHz, 2 channels). The first blocks of a
// stream are skipped; at most 16 blocks wait in the device, and a block that finds 16 there
// is dropped rather than delayed, which keeps the sound close to the picture.
//
// Finished blocks come back from the device's callback into a list; the audio thread
// unprepares and frees them, never the callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/screen/media/PacketQueue.h"
#include "platform/audio/WaveOut.h"

namespace MorvaneKeldaMain {

class CAudioRendering {
 public:
  static constexpr int kMaxPendingBlocks = 16;

  CAudioRendering();
  ~CAudioRendering();
  CAudioRendering(const CAudioRendering&) = delete;
  CAudioRendering& operator=(const CAudioRendering&) = delete;

  // Thread: the owner's, before the first block.
  void SetSkipCount(int blocks) { _skip = blocks; }
  // Thread: the decode thread.
  PacketQueue& Queue() { return _queue; }
  // Whether the device has finished its first block.
  bool FirstBlockDone() const { return _firstBlockDone.load(); }
  // Ends the audio thread. Thread: the owner's.
  void Stop();

  uint64_t Written() const { return _written.load(); }
  uint64_t Skipped() const { return _skipped.load(); }
  uint64_t Dropped() const { return _dropped.load(); }
  int Pending() const { return _pending.load(); }

 private:
  struct Block {
    win::WAVEHDR header{};
    std::vector<uint8_t> data;
  };
  static void OnDeviceEvent(win::HWAVEOUT device, win::UINT message, win::DWORD_PTR instance,
                            win::DWORD_PTR param1, win::DWORD_PTR param2);
  void AudioPcmPlayerTh();
  bool InitWaveOut();
  void FreeFinished();

  PacketQueue _queue{100};
  std::atomic<int> _skip{0};
  std::atomic<bool> _stop{false};
  std::atomic<bool> _firstBlockDone{false};
  std::atomic<int> _pending{0};
  std::atomic<uint64_t> _written{0};
  std::atomic<uint64_t> _skipped{0};
  std::atomic<uint64_t> _dropped{0};
  win::HWAVEOUT _device = nullptr;
  bool _openFailed = false;
  std::mutex _finishedLock;
  std::vector<Block*> _finished;
  std::thread _thread;
};

}  // namespace MorvaneKeldaMain
