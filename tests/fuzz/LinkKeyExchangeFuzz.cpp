// The link's key exchange and records as the phone's bytes reach them: the first byte picks
// the step (0 a Server Hello at the server, 1 a Client Hello at the client, 2 a Server Ack at
// the server, 3 a Client Ack at the client, 4 a record at the client, 5 a record at the
// server), the rest is the message. Each step's role object waits in the state that step
// needs, its counters set back before every input. A crash or a sanitizer report is a find.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SecurityClientLibrary/SecurityBrax.h"
#include "SecurityClientLibrary/SecurityHandler.h"

namespace {

using namespace MorvaneKeldaNamespace;

const uint8_t kKey[] = {0x9a, 0x0c, 0x5e, 0x77, 0x13, 0xf2, 0xd8, 0x4b};

std::vector<uint8_t> message(const std::vector<uint8_t>& payload) {
  return {payload.begin() + 1, payload.end()};
}

int deliver(SecurityHandler& to, uint8_t step, const std::vector<uint8_t>& message) {
  std::vector<uint8_t> payload{step};
  payload.insert(payload.end(), message.begin(), message.end());
  return to.parseSecurityPacket(payload.data(), payload.size());
}

// One pair of role objects taken as far as the given number of messages.
struct Pair {
  SecurityHandler client{false};
  SecurityHandler server{true};
  explicit Pair(int messages) {
    const std::vector<uint8_t> hello = message(client.createHelloPacket(kKey, sizeof(kKey)));
    if (messages < 1 || deliver(server, 0, hello) != 3) return;
    const std::vector<uint8_t> answer = message(server.createHelloPacket(kKey, sizeof(kKey)));
    if (messages < 2 || deliver(client, 1, answer) != 4) return;
    const std::vector<uint8_t> ack = message(client.createAckPacket());
    if (messages < 3 || deliver(server, 2, ack) != 4) return;
    const std::vector<uint8_t> last = message(server.createAckPacket());
    if (messages >= 4) deliver(client, 3, last);
  }
};

void setBack(SecurityHandler& handler) {
  auto& context = const_cast<BraxContext&>(handler.object()->context());
  context.loginCount = 5;
  context.tavex.eErrorType = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Pair* sentHello = new Pair(0);     // client in state 2, server ready
  static Pair* answered = new Pair(2);      // server in state 4, client in state 4
  static Pair* acknowledged = new Pair(3);  // client in state 5
  static Pair* established = new Pair(4);
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  std::vector<uint8_t> payload(data, data + size);
  switch (data[0] % 6) {
    case 0: {
      SecurityHandler server(true);
      payload[0] = 0;
      if (server.parseSecurityPacket(payload.data(), payload.size()) == 3)
        server.createHelloPacket(kKey, sizeof(kKey));
      break;
    }
    case 1:
      setBack(sentHello->client);
      payload[0] = 1;
      // A hello that passes moves the client on: the next input needs it back in its state.
      if (sentHello->client.parseSecurityPacket(payload.data(), payload.size()) == 4) {
        delete sentHello;
        sentHello = new Pair(0);
      }
      break;
    case 2:
      setBack(answered->server);
      payload[0] = 2;
      answered->server.parseSecurityPacket(payload.data(), payload.size());
      break;
    case 3:
      setBack(acknowledged->client);
      payload[0] = 3;
      acknowledged->client.parseSecurityPacket(payload.data(), payload.size());
      break;
    case 4:
      setBack(established->client);
      established->client.decryptData(body, length);
      break;
    default:
      setBack(established->server);
      established->server.decryptData(body, length);
      break;
  }
  return 0;
}
