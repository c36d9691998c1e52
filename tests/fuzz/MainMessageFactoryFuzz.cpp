// Any bytes through the main control channel's factory, as the device hands them over after
// decryption; a message that comes back is encoded again with the two-call rule.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/messages/MainMessageHandler.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/ServiceProtocolLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(INT_MAX)) return 0;
  // Both forms of the private log lines are built, and the hotspot values are deciphered
  // with a key or refused without one.
  service_protocol_log::SetPrivateLogAvailableForTest(size % 2 == 0);
  if (size % 3 == 0)
    MorvaneKelda::SetHotspotKey(L"Kelda-PC");
  else
    MorvaneKelda::ClearHotspotKey();
  const MorvaneKeldaMain::MainMessageHandler handler;
  const int length = int(size);
  std::unique_ptr<MorvaneKeldaMain::MainServiceMessage> message =
      handler.Decode(reinterpret_cast<const char*>(data), &length);
  if (!message) return 0;
  int needed = 0;
  if (message->Encode(nullptr, &needed) == -1 && needed > 0 && needed < (1 << 24)) {
    std::vector<char> buffer(size_t(needed) + 1);
    int bufferLength = needed + 1;
    message->Encode(buffer.data(), &bufferLength);
  }
  return 0;
}
