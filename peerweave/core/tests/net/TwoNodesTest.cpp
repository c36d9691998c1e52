#include <gtest/gtest.h>

#include "peerweave/core/tests/net/NodeProcess.h"

namespace peerweave_test {
namespace {

TEST(TwoNodesTest, FindEachOtherShareAChannelTalkAndSeeEachOtherGo) {
  const int udp = FreeUdpPort();
  NodeProcess a(udp), b(udp);
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  ASSERT_NE(a.Name(), b.Name());
  EXPECT_TRUE(a.Expect("APPEARED " + b.Name(), nullptr, 2s));
  EXPECT_TRUE(b.Expect("APPEARED " + a.Name(), nullptr, 2s));

  a.Send("join games");
  b.Send("join games");
  EXPECT_TRUE(a.Expect("JOINED " + b.Name() + " games 127.0.0.1"));
  EXPECT_TRUE(b.Expect("JOINED " + a.Name() + " games 127.0.0.1"));

  a.Send("send * games text/plain hello there");
  std::string line;
  ASSERT_TRUE(b.Expect("DATA ", &line));
  EXPECT_EQ("DATA " + a.Name() + " games text/plain " + Hex("hello there"), line);
  b.Send("send " + a.Name() + " games application/x-move e2-e4");
  ASSERT_TRUE(a.Expect("DATA ", &line));
  EXPECT_EQ("DATA " + b.Name() + " games application/x-move " + Hex("e2-e4"), line);

  a.Send("leave games");
  EXPECT_TRUE(b.Expect("PARTED " + a.Name() + " games 1"));

  // A restart that the other node did not hear of (no HALT while the network is down): the
  // same name comes back with a new incarnation.
  const std::string name = a.Name();
  const int port = a.Port();
  a.Send("netstate 0");
  a.Send("stop");
  ASSERT_TRUE(a.Expect("STOPPED"));
  ASSERT_TRUE(a.Restart());
  EXPECT_EQ(name, a.Name());
  EXPECT_EQ(port, a.Port());
  EXPECT_TRUE(b.Expect("DISAPPEARED " + name + " 127.0.0.1 " + std::to_string(port) + " 3"));
  EXPECT_TRUE(b.Expect("APPEARED " + name));
  EXPECT_TRUE(a.Expect("APPEARED " + b.Name()));

  // A stop that the other node hears of.
  a.Send("stop");
  ASSERT_TRUE(a.Expect("STOPPED"));
  EXPECT_TRUE(b.Expect("DISAPPEARED " + name + " 127.0.0.1 " + std::to_string(port) + " 5"));
  // Its beacons after the stop are newer than the HALT: the node is back at once.
  ASSERT_TRUE(a.Restart());
  EXPECT_TRUE(b.Expect("APPEARED " + name, nullptr, 4s));

  EXPECT_EQ(0, a.Quit());
  EXPECT_EQ(0, b.Quit());
}

}  // namespace
}  // namespace peerweave_test
