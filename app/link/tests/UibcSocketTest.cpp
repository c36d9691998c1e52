// The UIBC input channel against the simulated phone: pointer and key packets byte for byte
// and as the phone reads them, nothing for requests, and a resend over a new connection after
// the phone closed the old one.
#include <gtest/gtest.h>

#include "app/link/MorvaneKeldaUibcSocket.h"
#include "app/link/tests/SocketTestSupport.h"

namespace {

using namespace link_test;

TEST(UibcSocketTest, PacketsAreTheGenericInputLayout) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    const char* hex;
  };
  const int oneX[] = {100}, oneY[] = {200};
  const int twoX[] = {10, 0x12345}, twoY[] = {20, 40};
  const Case cases[] = {
      {"one pointer moving", MorvaneKeldaUibcSocket::MakeMousePacket(2, 1, oneX, oneY),
       "0000000d0200060100006400c8"},
      {"two pointers, id 1 first, X cut to 16 bits",
       MorvaneKeldaUibcSocket::MakeMousePacket(0, 2, twoX, twoY), "0000001200000b02012345002800000a0014"},
      {"key type 1 down", MorvaneKeldaUibcSocket::MakeKeyPacket(3, 1), "0000000c03000500ff1a0000"},
      {"key type 0 up", MorvaneKeldaUibcSocket::MakeKeyPacket(4, 0), "0000000c04000500ff190000"},
      {"key type 3", MorvaneKeldaUibcSocket::MakeKeyPacket(3, 3), "0000000c03000500ff1f0000"},
      {"key type 7 has no code", MorvaneKeldaUibcSocket::MakeKeyPacket(3, 7),
       "0000000c030005000000"
       "0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.packet.data(), c.packet.size()), c.hex) << c.name;
}

TEST(UibcSocketTest, ThePhoneReadsInputAndAResendFollowsItsClose) {
  Peer peer;
  const int port = peer.Listen();
  ASSERT_GT(port, 0);
  RecordingOwner owner;
  MorvaneKeldaUibcSocket socket;
  socket.SetListener(&owner);
  ASSERT_EQ(socket.Initialize(port, 0), 0);
  {
    // The address the caller gave need not stay alive: the socket keeps its own copy.
    std::wstring address = L"127.0.0.1";
    ASSERT_EQ(socket.Connect(address.c_str()), 0);
    address.assign(address.size(), L'x');
  }
  ASSERT_EQ(peer.Command("accept").rfind("accepted", 0), 0u);
  ASSERT_TRUE(owner.WaitForPrefix("connected 0"));

  EXPECT_EQ(socket.SendRequest(0, 1, "ignored", 7), 0);
  EXPECT_EQ(socket.SendResponse(0, 1, "ignored", 7), 0);
  const int xs[] = {100, 300}, ys[] = {200, 400};
  ASSERT_EQ(socket.SendMouseEvent(2, 2, xs, ys), 0);
  // The first bytes to arrive are the pointer packet's: the requests sent nothing.
  EXPECT_EQ(peer.Command("readuibc"),
            "uibc 2 describe 11 pointers 2 1:300,400 0:100,200 raw 000000120200"
            "0b0201012c019000006400c8");
  ASSERT_EQ(socket.SendKeyEvent(3, 2), 0);
  EXPECT_EQ(peer.Command("readuibc"), "uibc 3 describe 5 key ff1b 0000 raw 0000000c03000500ff1b0000");

  // The phone closes; the next pointer event connects again and arrives on the new connection.
  ASSERT_EQ(peer.Command("close"), "done");
  ASSERT_TRUE(owner.WaitForPrefix("disconnected 0"));
  std::string accepted;
  std::thread phone([&] { accepted = peer.Command("accept"); });
  EXPECT_EQ(socket.SendMouseEvent(0, 1, xs, ys), 0);
  phone.join();
  ASSERT_EQ(accepted.rfind("accepted", 0), 0u);
  EXPECT_EQ(peer.Command("readuibc"),
            "uibc 0 describe 6 pointers 1 0:100,200 raw 0000000d0000060100006400c8");

  // Without a phone to reconnect to, the event is not sent and says so.
  ASSERT_EQ(peer.Command("close"), "done");
  ASSERT_TRUE(owner.WaitForCount("disconnected", 2));
  ASSERT_EQ(peer.Command("quit"), "");
  EXPECT_EQ(socket.SendMouseEvent(0, 1, xs, ys), SOCKET_ERROR_NO_PEER);
}

}  // namespace
