#include "app/link/MorvaneKeldaUibcSocket.h"

#include <cstring>

namespace {

constexpr char kLogClass[] = "MorvaneKeldaUibcSocket";

void PutBigEndian16(uint8_t* at, unsigned value) {
  at[0] = uint8_t(value >> 8);
  at[1] = uint8_t(value);
}

// Key code 1 of each key type the phone knows; any other type sends 0.
constexpr uint16_t kKeyCodes[] = {0xFF19, 0xFF1A, 0xFF1B, 0xFF1F};

}  // namespace

MorvaneKeldaUibcSocket::~MorvaneKeldaUibcSocket() { MorvaneKeldaSocket::Destroy(); }

int MorvaneKeldaUibcSocket::Initialize(int port, int isServer) {
  _savedPort = port;
  _savedIsServer = isServer;
  return MorvaneKeldaSocket::Initialize(port, isServer);
}

int MorvaneKeldaUibcSocket::Connect(const wchar_t* address) {
  // A copy: the caller's text need not outlive the socket.
  _savedAddress = address ? address : L"";
  return MorvaneKeldaSocket::Connect(address);
}

int MorvaneKeldaUibcSocket::GetHeaderSize() { return 0; }

int MorvaneKeldaUibcSocket::GetPacketLength(int, const char*) { return 0; }

int MorvaneKeldaUibcSocket::SendRequest(int, int, const void*, int) { return SOCKET_SUCCESS; }

int MorvaneKeldaUibcSocket::SendResponse(int, int, const void*, int) { return SOCKET_SUCCESS; }

int MorvaneKeldaUibcSocket::SendPacket(const void* data, int length) {
  return MorvaneKeldaSocket::SendPacket(data, length);
}

std::vector<uint8_t> MorvaneKeldaUibcSocket::MakeMousePacket(int genericInputId, int pointerCount,
                                                             const int* xs, const int* ys) {
  const int n = pointerCount < 0 ? 0 : pointerCount > 255 ? 255 : pointerCount;
  std::vector<uint8_t> packet(sizeof(UibcGenericHeader) + 1 + size_t(n) * sizeof(UibcPointerRecord));
  UibcGenericHeader h{};
  PutBigEndian16(h.totalLength, unsigned(8 + 5 * n));
  h.genericInputId = uint8_t(genericInputId);
  PutBigEndian16(h.describeLength, unsigned(1 + 5 * n));
  std::memcpy(packet.data(), &h, sizeof h);
  packet[sizeof h] = uint8_t(n);
  for (int k = 0; k < n; ++k) {
    const int id = n - 1 - k;
    UibcPointerRecord r;
    r.pointerId = uint8_t(id);
    PutBigEndian16(r.x, unsigned(xs[id]) & 0xFFFF);
    PutBigEndian16(r.y, unsigned(ys[id]) & 0xFFFF);
    std::memcpy(packet.data() + sizeof h + 1 + size_t(k) * sizeof r, &r, sizeof r);
  }
  return packet;
}

std::vector<uint8_t> MorvaneKeldaUibcSocket::MakeKeyPacket(int genericInputId, int keyType) {
  UibcKeyPacket p{};
  PutBigEndian16(p.header.totalLength, sizeof p);
  p.header.genericInputId = uint8_t(genericInputId);
  PutBigEndian16(p.header.describeLength, 5);
  const bool known = keyType >= 0 && keyType < int(std::size(kKeyCodes));
  PutBigEndian16(p.keyCode1, known ? kKeyCodes[keyType] : 0);
  std::vector<uint8_t> packet(sizeof p);
  std::memcpy(packet.data(), &p, sizeof p);
  return packet;
}

int MorvaneKeldaUibcSocket::SendMouseEvent(int genericInputId, int pointerCount, const int* xs,
                                           const int* ys) {
  const std::vector<uint8_t> packet = MakeMousePacket(genericInputId, pointerCount, xs, ys);
  int r = SendPacket(packet.data(), int(packet.size()));
  if (r != SOCKET_ERROR_NO_PEER) return r;
  SOCKET_LOG(SOCKET_LOG_INFO, "UIBC client is disconnected, trying to reconnect");
  // A new connection in place of the one the phone closed: the old manager still holds it,
  // so it goes first.
  Destroy();
  const std::wstring address = _savedAddress;
  if (Initialize(_savedPort, _savedIsServer) == SOCKET_SUCCESS &&
      Connect(address.c_str()) == SOCKET_SUCCESS && WaitConnected(kReconnectWait)) {
    SOCKET_LOG(SOCKET_LOG_INFO, "Reconnection succeeded, now sending packet");
    r = SendPacket(packet.data(), int(packet.size()));
  } else {
    SOCKET_LOG(SOCKET_LOG_ERROR, "Reconnection failed, packet not sent");
  }
  return r;
}

int MorvaneKeldaUibcSocket::SendKeyEvent(int genericInputId, int keyType) {
  const std::vector<uint8_t> packet = MakeKeyPacket(genericInputId, keyType);
  return SendPacket(packet.data(), int(packet.size()));
}
