#include "app/link/SReceiveBaseSocket.h"

#include <cstring>

namespace {

constexpr char kLogClass[] = "SReceiveBaseSocket";

uint32_t GetLittleEndian32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

SReceiveBaseSocket::SReceiveBaseSocket(IReceiveSocketDelegate* owner) : _owner(owner) {
  SetListener(&_forwarder);
}

SReceiveBaseSocket::~SReceiveBaseSocket() { MorvaneKeldaSocket::Destroy(); }

void SReceiveBaseSocket::SetReceiveDelegate(IReceiveSocketDelegate* owner) { _owner = owner; }

int SReceiveBaseSocket::GetHeaderSize() { return int(sizeof(ReceiveFrameHeader)); }

int SReceiveBaseSocket::GetPacketLength(int headerSize, const char* header) {
  if (headerSize != int(sizeof(ReceiveFrameHeader))) return 0;
  ReceiveFrameHeader h;
  std::memcpy(&h, header, sizeof h);
  _flag = h.kind[0] != 0 ? 1 : 0;
  const uint32_t payload = GetLittleEndian32(h.payloadLength);
  if (payload > kMaxPayloadLength) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "payload length %u is above %u, the connection is closed", payload,
               kMaxPayloadLength);
    return -1;
  }
  return int(payload + sizeof(ReceiveFrameHeader));
}

void SReceiveBaseSocket::onReceiveListener(int socketId, const char*, char* packet, int length) {
  if (length < int(sizeof(ReceiveFrameHeader))) return;
  IReceiveSocketDelegate* owner = _owner;
  if (!owner) return;
  ReceiveFrameHeader h;
  std::memcpy(&h, packet, sizeof h);
  const bool request = (h.kind[0] | h.kind[1] | h.kind[2] | h.kind[3]) == 0;
  const char* payload = packet + sizeof h;
  const int size = length - int(sizeof h);
  if (request)
    owner->onReceiveRequestData(socketId, payload, size, _flag);
  else
    owner->onReceiveResponseData(socketId, payload, size, _flag);
}

void SReceiveBaseSocket::Forwarder::onConnected(int connectionType, const wchar_t* peerAddress) {
  if (IReceiveSocketDelegate* o = _owner) o->onConnected(connectionType, peerAddress);
}

void SReceiveBaseSocket::Forwarder::onConnectFailed(int connectionType, const wchar_t* text) {
  if (IReceiveSocketDelegate* o = _owner) o->onConnectFailed(connectionType, text);
}

void SReceiveBaseSocket::Forwarder::onDisconnected(int connectionType, const wchar_t* peerAddress) {
  if (IReceiveSocketDelegate* o = _owner) o->onDisconnected(connectionType, peerAddress);
}

void SReceiveBaseSocket::Forwarder::onError(int errorCode, int detail) {
  if (IReceiveSocketDelegate* o = _owner) o->onError(errorCode, detail);
}

void SReceiveBaseSocket::Forwarder::onLog(CString text) {
  if (IReceiveSocketDelegate* o = _owner) o->onLog(text);
}

void SReceiveBaseSocket::Forwarder::onPreListen(int socketId) {
  if (IReceiveSocketDelegate* o = _owner) o->onPreListen(socketId);
}
