// The receiving part of the media engine: the network's stream data goes into its queue, and
// its decode thread reads it through FFmpeg (an MPEG transport stream with H.264 and AAC or
// LPCM, or raw H.264), decodes it, and hands the pictures on to the display and the PCM to
// the audio renderer.
//
// The decoder runs with slice threads and low delay and no frame threads: each frame thread
// would hold back one more picture.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/screen/media/PacketQueue.h"

namespace MorvaneKeldaMain {

class CMediaEngine;

struct ReceivingOptions {
  int useAllDecodedFrames = -1;  // -1: the UseAllDecodedFrames setting
  long useHwAcceleration = -1;   // -1: the UseHWAcceleration setting
  // Raw H.264 starts decoding at this many entries, or this long after the first.
  size_t rawStartEntries = 50;
  std::chrono::milliseconds rawStartDelay{200};
  int maxRetries = 500;
  std::chrono::milliseconds retryDelay{10};
};

// The opens of a stream and what follows from them: a retry after each open that gave no
// usable stream, the error recovery at every tenth open without a video size, and the end
// after the 501st attempt.
class OpenRetryPolicy {
 public:
  enum class Next { kDecode, kRetry, kGiveUp };
  explicit OpenRetryPolicy(int maxRetries) : _maxRetries(maxRetries) {}
  // One open's result; recovery is set when the error recovery is to start now.
  Next Opened(bool usable, bool hasSize, bool& recovery);
  int Retries() const { return _retries; }

 private:
  const int _maxRetries;
  int _retries = 0;
  int _sizeless = 0;
};

class CReceiving {
 public:
  static constexpr size_t kReadBufferBytes = 4096;
  static constexpr size_t kQueueMaxLength = 4096;

  explicit CReceiving(CMediaEngine& engine, ReceivingOptions options);
  ~CReceiving();
  CReceiving(const CReceiving&) = delete;
  CReceiving& operator=(const CReceiving&) = delete;

  // Transport-stream data (the RTP payload). Thread: the RTP receive thread.
  void PreTS_PacketDetection(const uint8_t* data, int length);
  // Raw H.264. Thread: the video socket's receive thread.
  void Video_PacketDetection(const uint8_t* data, int length);
  // Raw H.264 that leaves the raw-video flag as it stands: a response packet of the video
  // socket. Thread: the video socket's receive thread.
  void QueueVideoPacket(const uint8_t* data, int length);
  // Feeding from a file: waits while the queue holds a backlog that the reader would discard
  // as stale network data (at most timeout). Thread: the feeder's.
  void WaitForRoom(std::chrono::milliseconds timeout);
  // No more data will come: the decoder drains what is queued and the thread ends.
  void EndOfInput();
  // Waits for the decode thread to end by itself.
  bool WaitEnded(std::chrono::milliseconds timeout);
  // Ends the decode thread. Thread: the owner's.
  void Stop();

  PacketQueue& Queue() { return _queue; }
  bool RawVideo() const { return _rawVideo.load(); }
  void SetRenderFirstFrames(bool on) { _renderFirstFrames = on; }
  void DecodedSize(int& width, int& height);
  int Opens() const { return _opens.load(); }
  bool HardwareDecoding() const { return _hardware.load(); }

  // FFmpeg's read callback.
  int ReadPacket(uint8_t* buffer, int size);

 private:
  // raw: what the raw-video flag becomes; none leaves it.
  void Push(const uint8_t* data, int length, std::optional<bool> raw, const wchar_t* method);
  void TsDataTh();
  bool WaitForStart();

  CMediaEngine& _engine;
  const ReceivingOptions _options;
  PacketQueue _queue{kQueueMaxLength};
  std::atomic<bool> _stop{false};
  std::atomic<bool> _inputEnded{false};
  std::atomic<bool> _ended{false};
  std::atomic<bool> _rawVideo{false};
  std::atomic<bool> _renderFirstFrames{false};
  std::atomic<bool> _hardware{false};
  std::atomic<int> _opens{0};
  std::mutex _sizeLock;
  int _width = 0;
  int _height = 0;
  // What did not fit into FFmpeg's buffer, handed over at the next read.
  std::vector<uint8_t> _leftover;
  size_t _leftoverAt = 0;
  std::mutex _endLock;
  std::condition_variable _endChanged;
  std::thread _thread;
};

}  // namespace MorvaneKeldaMain
