#include "app/link/MorvaneKeldaIDCSocket.h"

#include <atomic>
#include <string>

#include "platform/text/DebugOutput.h"

namespace {

constexpr char kLogClass[] = "MorvaneKeldaIDCSocket";
std::atomic<IDCReceiveCallback> gReceiveCallback{nullptr};

}  // namespace

void SetIDCReceiveCallback(IDCReceiveCallback callback) { gReceiveCallback = callback; }

MorvaneKeldaIDCSocket::~MorvaneKeldaIDCSocket() { MorvaneKeldaSocket::Destroy(); }

int MorvaneKeldaIDCSocket::Initialize(int port, int isServer) {
  const int r = MorvaneKeldaSocket::Initialize(port, isServer);
  if (r == SOCKET_SUCCESS) _initialised = true;
  return r;
}

int MorvaneKeldaIDCSocket::Destroy() {
  if (!_initialised) return IDC_ERROR_NOT_INITIALISED;
  _initialised = false;
  _connectedToPeer = false;
  return MorvaneKeldaSocket::Destroy();
}

int MorvaneKeldaIDCSocket::Connect(const wchar_t* address) {
  const int r = MorvaneKeldaSocket::Connect(address);
  if (r == SOCKET_SUCCESS) _connectedToPeer = true;
  return r;
}

int MorvaneKeldaIDCSocket::Disconnect() {
  if (!_connectedToPeer) {
    SOCKET_LOG(SOCKET_LOG_INFO, "MorvaneKeldaIDCSocket is already disconnected");
    return IDC_ERROR_NOT_CONNECTED;
  }
  SOCKET_LOG(SOCKET_LOG_INFO, "MorvaneKeldaIDCSocket will be disconnected");
  _connectedToPeer = false;
  return MorvaneKeldaSocket::Disconnect();
}

int MorvaneKeldaIDCSocket::SendPacket(const void* data, int length) {
  if (win::IsDebuggerPresent())
    win::OutputDebugStringW(
        (L"MorvaneKeldaIDCSocket::SendPacket " + std::to_wstring(length) + L" bytes").c_str());
  return MorvaneKeldaSocket::SendPacket(data, length);
}

int MorvaneKeldaIDCSocket::GetHeaderSize() { return int(sizeof(IdcFrameHeader)); }

int MorvaneKeldaIDCSocket::GetPacketLength(int, const char* header) {
  // Both bytes unsigned: a first byte of 0x80 or more is a length the channel never carries,
  // not a negative one.
  const unsigned payload = unsigned(uint8_t(header[0])) << 8 | uint8_t(header[1]);
  if (payload > kMaxPayloadLength) return -1;
  return int(payload + sizeof(IdcFrameHeader));
}

void MorvaneKeldaIDCSocket::onReceiveListener(int, const char*, char* frame, int length) {
  // The receive buffer holds one byte more than the frame.
  frame[length] = 0;
  if (IDCReceiveCallback callback = gReceiveCallback) callback(_idcOwner, frame);
}

bool MorvaneKeldaIDCSocket::IsEncrypted() { return false; }
