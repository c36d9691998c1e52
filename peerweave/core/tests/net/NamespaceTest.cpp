// Two nodes in network namespaces of the test's own find each other by real broadcasts on
// the default port.
#include <gtest/gtest.h>

#include "peerweave/core/tests/net/NodeProcess.h"
#include "tests/support/NetNamespacePair.h"

namespace peerweave_test {
namespace {

TEST(NamespaceTest, TwoNodesFindEachOtherByBroadcastOnPort9006) {
  kelda_test::NetNamespacePair pair;
  std::string whyNot;
  if (!pair.Make(whyNot)) GTEST_SKIP() << whyNot;
  NodeProcess pc(9006, {}, pair.PcLink() + ":" + kelda_test::NetNamespacePair::kPcAddress,
                 {"ip", "netns", "exec", pair.PcNamespace()});
  NodeProcess phone(9006, {}, pair.PhoneLink() + ":" + kelda_test::NetNamespacePair::kPhoneAddress,
                    {"ip", "netns", "exec", pair.PhoneNamespace()});
  ASSERT_TRUE(pc.Start());
  ASSERT_TRUE(phone.Start());
  EXPECT_TRUE(pc.Expect("APPEARED " + phone.Name(), nullptr, 5s));
  EXPECT_TRUE(phone.Expect("APPEARED " + pc.Name(), nullptr, 5s));
  pc.Send("join games");
  phone.Send("join games");
  EXPECT_TRUE(pc.Expect("JOINED " + phone.Name() + " games 10.207.0.2"));
  pc.Send("send * games text/plain across");
  std::string line;
  ASSERT_TRUE(phone.Expect("DATA ", &line));
  EXPECT_EQ("DATA " + pc.Name() + " games text/plain " + Hex("across"), line);
  EXPECT_EQ(0, pc.Quit());
  EXPECT_EQ(0, phone.Quit());
}

}  // namespace
}  // namespace peerweave_test
