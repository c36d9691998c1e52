// The user-input back channel of the phone-screen stream: Wi-Fi Display UIBC generic-input
// packets from the PC to the phone. Nothing is framed on receipt (what arrives is dropped);
// requests and responses are not sent here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/link/MorvaneKeldaSocket.h"

// The generic-input header shared by the pointer and the key packet.
struct UibcGenericHeader {
  uint8_t versionAndCategory[2];  // 0: version 0, no timestamp, generic input
  uint8_t totalLength[2];         // big-endian, header included
  uint8_t genericInputId;         // 0 down, 1 up, 2 move, 3 key down, 4 key up
  uint8_t describeLength[2];      // big-endian, the bytes after this field
};
static_assert(offsetof(UibcGenericHeader, totalLength) == 2);
static_assert(offsetof(UibcGenericHeader, genericInputId) == 4);
static_assert(offsetof(UibcGenericHeader, describeLength) == 5);
static_assert(sizeof(UibcGenericHeader) == 7);

// One pointer of a pointer packet, after the header and the count byte.
struct UibcPointerRecord {
  uint8_t pointerId;
  uint8_t x[2];  // big-endian
  uint8_t y[2];  // big-endian
};
static_assert(offsetof(UibcPointerRecord, x) == 1);
static_assert(offsetof(UibcPointerRecord, y) == 3);
static_assert(sizeof(UibcPointerRecord) == 5);

// The key packet: header, a 0 byte, key code 1 and key code 2.
struct UibcKeyPacket {
  UibcGenericHeader header;
  uint8_t reserved;
  uint8_t keyCode1[2];
  uint8_t keyCode2[2];
};
static_assert(offsetof(UibcKeyPacket, reserved) == 7);
static_assert(offsetof(UibcKeyPacket, keyCode1) == 8);
static_assert(offsetof(UibcKeyPacket, keyCode2) == 10);
static_assert(sizeof(UibcKeyPacket) == 12);

class MorvaneKeldaUibcSocket : public MorvaneKeldaSocket {
 public:
  // How long a resend waits for the new connection after the peer had gone.
  static constexpr std::chrono::milliseconds kReconnectWait{2000};

  ~MorvaneKeldaUibcSocket() override;

  int Initialize(int port, int isServer) override;
  int Connect(const wchar_t* address) override;
  int GetHeaderSize() override;
  int GetPacketLength(int headerSize, const char* header) override;
  int SendRequest(int reserved, int requestId, const void* data, int length) override;
  int SendResponse(int reserved, int requestId, const void* data, int length) override;
  int SendPacket(const void* data, int length) override;

  // Pointer i takes xs[i] and ys[i]; the records go from the highest id down to 0. When the
  // phone has gone, reconnects once and sends again. Any thread but the socket's own.
  int SendMouseEvent(int genericInputId, int pointerCount, const int* xs, const int* ys);
  int SendKeyEvent(int genericInputId, int keyType);

  // The packets themselves.
  static std::vector<uint8_t> MakeMousePacket(int genericInputId, int pointerCount, const int* xs,
                                              const int* ys);
  static std::vector<uint8_t> MakeKeyPacket(int genericInputId, int keyType);

 private:
  int _savedIsServer = 0;
  int _savedPort = 0;
  std::wstring _savedAddress;
};
