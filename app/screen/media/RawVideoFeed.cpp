#include "app/screen/media/RawVideoFeed.h"

#include "app/screen/media/CMediaEngine.h"
#include "corvex/Log.h"

namespace MorvaneKeldaMain {

namespace {

bool Droppable(CMediaEngine* engine, const unsigned char* data, int length, const wchar_t* method) {
  if (engine && data && length > 0) return false;
  _Log(1, method, __LINE__, L"error: _pMediaEngine: %p, pBuffer: %d, nSize: %d", static_cast<void*>(engine),
       data ? 1 : 0, length);
  return true;
}

}  // namespace

void RawVideoFeed::SetMediaEngine(CMediaEngine* engine) {
  std::lock_guard<std::mutex> lock(_lock);
  _engine = engine;
}

void RawVideoFeed::ReceiveVideo_VideoPacket(const unsigned char* data, int length) {
  std::lock_guard<std::mutex> lock(_lock);
  if (Droppable(_engine, data, length, L"RawVideoFeed::ReceiveVideo_VideoPacket")) return;
  _engine->Receiving().Video_PacketDetection(data, length);
}

void RawVideoFeed::ReceiveVideo_ResponsePacket(const unsigned char* data, int length) {
  std::lock_guard<std::mutex> lock(_lock);
  if (Droppable(_engine, data, length, L"RawVideoFeed::ReceiveVideo_ResponsePacket")) return;
  _engine->Receiving().QueueVideoPacket(data, length);
}

}  // namespace MorvaneKeldaMain
