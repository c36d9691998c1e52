// Any bytes as the phone's side of the RTSP connection, cut into blocks of a size the input
// chooses, through the sink's reader and its handlers; every message the sink writes must
// parse back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/screen/sink/RtspMessage.h"
#include "app/screen/sink/WfdSinkMachine.h"
#include "app/screen/sink/WfdVideoFormats.h"

namespace {

using namespace MorvaneKeldaMain;

class CheckingHost : public IWfdSinkHost {
 public:
  bool SendRtspText(const std::string& text) override {
    const std::optional<RtspMessage> parsed = RtspMessage::Parse(text);
    if (!parsed || parsed->ToString() != text) std::abort();
    return (++_sends % 7) != 0;  // now and then a send fails
  }
  void ConnectUIBC(const UibcCapabilityInfo& info) override {
    if (info.inputCategoryList[127] || info.genericCapList[127] || info.hidcCapList[127]) std::abort();
  }
  void SetupResponseReceived(const WfdSessionInfo& info) override {
    if (info.reserved != 0) std::abort();
  }
  void StartReceivers(const WfdStreamStart&) override {}
  void TearDownReceived() override {}
  void ControlAnswered(int) override {}

 private:
  unsigned _sends = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t block = size_t(data[0]) * 16 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  CheckingHost host;
  WfdSinkConfig config;
  config.sourceAddress = "192.168.49.1";
  config.rtspPort = 7236;
  WfdSinkMachine machine(host, config);
  for (size_t at = 0; at < length; at += block) {
    if (!machine.Feed(bytes + at, std::min(block, length - at))) break;
  }
  for (const std::string& request :
       {machine.PauseRequest(), machine.PlayRequest(), machine.TeardownRequest()}) {
    if (!RtspMessage::Parse(request)) std::abort();
  }

  const std::string_view text(bytes, length);
  if (const std::optional<RtspMessage> message = RtspMessage::Parse(text)) {
    const std::optional<RtspMessage> again = RtspMessage::Parse(message->ToString());
    if (!again || again->ToString() != message->ToString()) std::abort();
  }
  ChosenVideoSize(text);
  return 0;
}
