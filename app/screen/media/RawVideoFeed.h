// The stream player's side of the raw screen stream, until the player itself takes it: the
// video socket's packets into the media engine's receiving queue. A video packet marks the
// stream as raw H.264 and is queued; a response packet is queued as it is.
#pragma once

#include <mutex>

#include "app/screen/SReceiveVideoSocket.h"

namespace MorvaneKeldaMain {

class CMediaEngine;

class RawVideoFeed : public IReceiveVideoSocketDelegate {
 public:
  // Not owned; null drops what comes from then on. Returns once no packet is being queued
  // into the engine it replaces. Thread: the owner's.
  void SetMediaEngine(CMediaEngine* engine);

  // Thread: the video socket's receive thread. A packet without bytes, or one that arrives
  // while there is no engine, is logged and dropped.
  void ReceiveVideo_VideoPacket(const unsigned char* data, int length) override;
  void ReceiveVideo_ResponsePacket(const unsigned char* data, int length) override;

 private:
  // Held while a packet goes into the engine.
  std::mutex _lock;
  CMediaEngine* _engine = nullptr;
};

}  // namespace MorvaneKeldaMain
