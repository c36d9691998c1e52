#include "SecurityClientLibrary/TavexMessage.h"

#include "QvntMemory.h"

namespace MorvaneKeldaNamespace {

void tavexAppendBe32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  QVNT_PutUint32BE(value, bytes);
  out.insert(out.end(), bytes, bytes + 4);
}

std::optional<TavexMessageView> readTavexHeader(const uint8_t* message, size_t length) {
  if (!message || length < kTavexHeaderSize) return std::nullopt;
  TavexMessageView view;
  view.version = message[offsetof(TavexHeader, version)];
  view.dataType = message[offsetof(TavexHeader, dataType)];
  view.algorithm = message[offsetof(TavexHeader, algorithm)];
  return view;
}

bool readTavexBody(const uint8_t* message, size_t length, TavexMessageView& view) {
  if (!message || length < kTavexHeaderSize + kTavexTrailerSize) return false;
  uint32_t payloadLength = 0;
  QVNT_GetUint32BE(message + offsetof(TavexHeader, payloadLength), &payloadLength);
  // Every length is checked against the bytes that are there before anything behind it is read.
  if (payloadLength > length - kTavexHeaderSize - kTavexTrailerSize) return false;
  const uint8_t* trailer = message + kTavexHeaderSize + payloadLength;
  uint32_t integrityLength = 0;
  QVNT_GetUint32BE(trailer + 1, &integrityLength);
  const size_t left = length - kTavexHeaderSize - payloadLength - kTavexTrailerSize;
  if (integrityLength != left) return false;
  view.payload = message + kTavexHeaderSize;
  view.payloadLength = payloadLength;
  view.integrityType = trailer[0];
  view.integrity = trailer + kTavexTrailerSize;
  view.integrityLength = integrityLength;
  return true;
}

void writeTavexMessage(std::vector<uint8_t>& out, uint8_t dataType, uint8_t algorithm,
                       const std::vector<uint8_t>& payload, uint8_t integrityType, const uint8_t* integrity,
                       size_t integrityLength) {
  out.clear();
  out.reserve(kTavexHeaderSize + payload.size() + kTavexTrailerSize + integrityLength);
  out.push_back(kTavexVersion);
  out.push_back(dataType);
  out.insert(out.end(), 4, 0);
  out.push_back(algorithm);
  tavexAppendBe32(out, uint32_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  out.push_back(integrityType);
  tavexAppendBe32(out, uint32_t(integrityLength));
  if (integrityLength) out.insert(out.end(), integrity, integrity + integrityLength);
}

std::vector<uint8_t> tavexErrorMessage(int32_t errorType) {
  std::vector<uint8_t> out{kTavexVersion, uint8_t(errorType), 0, 0, 0, 0, TAVEX_ALGORITHM_NONE};
  tavexAppendBe32(out, 0);
  return out;
}

}  // namespace MorvaneKeldaNamespace
