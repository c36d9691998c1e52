// The input link's event channel as the phone's bytes reach it: the stream is cut into packets
// by their header and each is handled as the channel handles it (host events, reassembly of
// clipboard texts and common messages, control packets), with no connection behind it. A
// crash or a sanitizer report is a find.
#include <cstddef>
#include <cstdint>

#include "SecurityClientLibrary/SecurityHandler.h"
#include "event/EventSocketController.h"
#include "file/FileSocketController.h"
#include "notify/MessageHandler.h"
#include "notify/NotifyFromNative.h"
#include "socket/SocketBufferStream.h"

namespace {

using namespace MorvaneKeldaNamespace;

class NoFramework : public IInternalEventListener {
 public:
  void onInternalEventListener(int, int, int, int, const char*) override {}
};

struct Channel {
  NoFramework framework;
  MessageHandler handler{&framework};
  NotifyFromNative notifier;
  SecurityHandler security{false};
  FileSocketController files{&security, &handler, &notifier, false, 0};
  EventSocketController events{&files, &handler, &security, &notifier, false, 0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Channel* channel = new Channel();
  SocketBufferStream stream;
  stream.write(data, size);
  cutPackets(stream, [](std::vector<uint8_t> packet) {
    channel->events.onReceiveListener(-1, "127.0.0.1", std::move(packet));
  });
  // Whatever the input left half-way, the next one starts afresh.
  const uint8_t ends[] = {3, 34, 0, 4, 3, 102, 0, 4};
  stream.write(ends, sizeof(ends));
  cutPackets(stream, [](std::vector<uint8_t> packet) {
    channel->events.onReceiveListener(-1, "127.0.0.1", std::move(packet));
  });
  return 0;
}
