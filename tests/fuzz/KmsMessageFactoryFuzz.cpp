// Any bytes through the keyboard-and-mouse channel's factory, as the channel hands them over;
// a message that comes back is encoded again with the two-call rule.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/messages/ServiceMessageHandler.h"
#include "app/messages/ServiceProtocolLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(INT_MAX)) return 0;
  // Both forms of the private log lines are built.
  service_protocol_log::SetPrivateLogAvailableForTest(size % 2 == 0);
  const MorvaneKelda::ServiceMessageHandler handler;
  std::unique_ptr<MorvaneKelda::ServiceMessage> message =
      handler.Decode(reinterpret_cast<const char*>(data), int(size));
  if (!message) return 0;
  int length = 0;
  if (message->Encode(nullptr, &length) == -1 && length > 0 && length < (1 << 24)) {
    std::vector<char> buffer(size_t(length) + 1);
    int bufferLength = length + 1;
    message->Encode(buffer.data(), &bufferLength);
  }
  return 0;
}
