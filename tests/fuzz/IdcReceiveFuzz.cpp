// Any bytes as what the phone sends on the inter-device channel: the first byte chooses whether
// the rest goes in as a frame's payload as it stands, as a command text that is encrypted
// first (so that the splitting and the dispatch behind the cipher are reached), or as a
// file-share link for the link readers. The link readers must keep within their limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/screen/CInterDevicesCommand.h"
#include "corvex/SCryptoPPOperator.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const IdcSettings settings = [] {
    SCryptoPPOperator::GetInstance().SetSessionKey("fuzz-key-of-the-main-channel-32b");
    IdcSettings quiet;
    // A CONNECT answer starts the alive timer; it stays quiet.
    quiet.aliveFirst = std::chrono::hours(24);
    return quiet;
  }();
  static CInterDevicesCommand idc(settings);
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string payload;
  switch (data[0] % 3) {
    case 0:
      payload = rest;
      break;
    case 1: {
      const std::string frame = CInterDevicesCommand::FrameCommand(L"  " + win::Utf8ToWide(rest));
      if (frame.size() < 2) return 0;
      payload = frame.substr(2);
      break;
    }
    default: {
      const std::wstring link = win::Utf8ToWide(rest);
      std::wstring base, name;
      int64_t length = 0;
      CInterDevicesCommand::ParseFileShareUrl(link, base, name, length);
      if (length < 0) fuzz::Violated("a negative size");
      (void)CInterDevicesCommand::GetPortFromUrl(link);
      if (win::WideToUtf8(CInterDevicesCommand::UrlDecode(link)).size() > 261 * 3)
        fuzz::Violated("a decoded name beyond its limit");
      (void)CInterDevicesCommand::FileShareIndexFromUri(rest.c_str());
      return 0;
    }
  }
  if (payload.size() > 65535) return 0;
  std::string frame{char(payload.size() >> 8), char(payload.size() & 0xFF)};
  frame += payload;
  frame += '\0';
  idc.OnReceive(frame.data());
  return 0;
}
