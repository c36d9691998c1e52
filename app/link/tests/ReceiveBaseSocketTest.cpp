// The framed receive socket of the raw screen stream against the simulated phone: which slot a
// packet reaches with which flag, packets however the stream is cut, and the payload cap.
#include <gtest/gtest.h>

#include "app/link/SReceiveBaseSocket.h"
#include "app/link/tests/SocketTestSupport.h"

namespace {

using namespace link_test;

// Every packet as "frame request|response FLAG HEX", in the order of arrival.
class RecordingReceiver : public RecordingOwnerOf<IReceiveSocketDelegate> {
 public:
  void onReceiveRequestData(int, const char* payload, int length, int flag) override {
    Add("frame request " + std::to_string(flag) + " " + Hex(payload, size_t(length)));
  }
  void onReceiveResponseData(int, const char* payload, int length, int flag) override {
    Add("frame response " + std::to_string(flag) + " " + Hex(payload, size_t(length)));
  }
};

struct Connected {
  Peer peer;
  RecordingReceiver owner;
  SReceiveBaseSocket socket{&owner};

  bool Open() {
    const int port = peer.Listen();
    return port > 0 && socket.Initialize(port, 0) == 0 && socket.Connect(L"127.0.0.1") == 0 &&
           peer.Command("accept").rfind("accepted", 0) == 0 && owner.WaitForPrefix("connected 0 127.0.0.1");
  }
};

std::string Bytes(size_t count, int seed) {
  std::string b(count, '\0');
  for (size_t i = 0; i < count; ++i) b[i] = char(i * 31 + size_t(seed));
  return b;
}

TEST(ReceiveBaseSocketTest, PacketsReachTheirSlotWholeAndInOrder) {
  Connected c;
  ASSERT_TRUE(c.Open());
  const std::string sixteen = Hex(Bytes(16, 1));
  const std::string big = Hex(Bytes(5000, 2));
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> frames;
  } cases[] = {
      {"a zero kind word is request data", "raw 0000000010000000" + sixteen, {"request 0 " + sixteen}},
      {"a first byte set is response data with the flag",
       "raw 0100000010000000" + sixteen,
       {"response 1 " + sixteen}},
      {"a later byte set is response data without it",
       "raw 0001000010000000" + sixteen,
       {"response 0 " + sixteen}},
      {"a kind word of its last byte", "raw 0000008003000000616263", {"response 0 616263"}},
      {"the header split over writes", "raw 0000000010000000" + sixteen + " 3", {"request 0 " + sixteen}},
      {"a byte at a time", "raw 0200000002000000abcd 1", {"response 1 abcd"}},
      {"an empty payload", "raw 0000000000000000", {"request 0 "}},
      {"a payload above the receive chunk, cut in pieces",
       "raw 0000000088130000" + big + " 1500",
       {"request 0 " + big}},
      {"several packets in one write",
       "raw 00000000010000007a"
       "ff00000002000000beef"
       "0000000003000000010203"
       "0000000000000000",
       {"request 0 7a", "response 1 beef", "request 0 010203", "request 0 "}},
  };
  size_t seen = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(c.peer.Command(k.command), "sent");
    seen += k.frames.size();
    ASSERT_TRUE(c.owner.WaitForCount("frame ", seen));
    const std::vector<std::string> frames = c.owner.EventsWithPrefix("frame ");
    ASSERT_EQ(frames.size(), seen);
    for (size_t i = 0; i < k.frames.size(); ++i)
      EXPECT_EQ(frames[seen - k.frames.size() + i], "frame " + k.frames[i]);
  }
  EXPECT_TRUE(c.owner.EventsWithPrefix("error ").empty());
}

TEST(ReceiveBaseSocketTest, APayloadAboveTheCapClosesTheConnection) {
  Connected c;
  ASSERT_TRUE(c.Open());
  // 9 MiB announced, and a few bytes of it.
  ASSERT_EQ(c.peer.Command("raw 0000000000009000000102030405"), "sent");
  ASSERT_TRUE(c.owner.WaitForPrefix("error "));
  EXPECT_EQ(c.owner.EventsWithPrefix("error ")[0],
            "error " + std::to_string(SOCKET_ERROR_PACKET_LENGTH) + " 0");
  EXPECT_EQ(c.peer.Command("waitclose"), "closed");
  EXPECT_TRUE(c.owner.EventsWithPrefix("frame ").empty());
  EXPECT_TRUE(c.owner.WaitForLogs([](const std::vector<std::string>& logs) {
    for (const std::string& line : logs)
      if (line.find("payload length 9437184 is above 8388608") != std::string::npos) return true;
    return false;
  }));
}

TEST(ReceiveBaseSocketTest, PacketLengthFromTheHeader) {
  RecordingReceiver owner;
  SReceiveBaseSocket socket(&owner);
  EXPECT_EQ(socket.GetHeaderSize(), 8);
  struct Case {
    const char* name;
    int headerSize;
    std::string header;
    int length;
  } cases[] = {
      {"16 bytes", 8, std::string("\0\0\0\0\x10\0\0\0", 8), 24},
      {"the length is little-endian", 8, std::string("\0\0\0\0\x01\x02\x03\0", 8), 0x030201 + 8},
      {"the kind word does not count", 8, std::string("\xff\xff\xff\xff\x10\0\0\0", 8), 24},
      {"8 MiB, the longest taken", 8, std::string("\0\0\0\0\0\0\x80\0", 8), (8 << 20) + 8},
      {"one byte more", 8, std::string("\0\0\0\0\x01\0\x80\0", 8), -1},
      {"a length with its top bit set", 8, std::string("\0\0\0\0\0\0\0\x80", 8), -1},
      {"another header size", 4, std::string("\0\0\0\0\x10\0\0\0", 8), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(socket.GetPacketLength(k.headerSize, k.header.data()), k.length);
  }
}

}  // namespace
