// Whether a connection is USB or Wi-Fi: the loopback is USB whatever the adapters say; other
// connections go by the type of the PC's adapter that holds the local address, checked on a
// private link between two network namespaces with the adapter list injected.
#include <gtest/gtest.h>

#include "app/link/MorvaneKeldaMainSocket.h"
#include "app/link/tests/SocketTestSupport.h"
#include "platform/net/Net.h"
#include "tests/support/NetNamespacePair.h"

namespace {

using namespace link_test;

struct SourceReset {
  ~SourceReset() { win::net::test::SetSource(nullptr); }
};

std::shared_ptr<win::net::test::FixedSource> OneAdapter(const std::string& name, UINT type,
                                                        const std::string& ip) {
  auto source = std::make_shared<win::net::test::FixedSource>();
  win::net::Interface i;
  i.name = name;
  i.index = 2;
  i.type = type;
  i.up = true;
  i.ipv4.push_back({ip, "255.255.255.0"});
  source->interfaces.push_back(i);
  return source;
}

TEST(ConnectionTypeTest, TheLoopbackIsUsbWithoutLookingAtTheAdapters) {
  SourceReset reset;
  // Were the adapters consulted, this one would make the connection Wi-Fi.
  win::net::test::SetSource(OneAdapter("wl0", win::IF_TYPE_IEEE80211, "127.0.0.1"));
  Peer peer;
  RecordingOwner owner;
  MorvaneKeldaMainSocket socket;
  ASSERT_TRUE(ConnectToPeer(peer, socket, owner));
  EXPECT_EQ(owner.EventsWithPrefix("connected")[0], "connected 0 127.0.0.1");
}

TEST(ConnectionTypeTest, APrivateLinkGoesByTheAdapterType) {
  kelda_test::NetNamespacePair pair;
  std::string whyNot;
  if (!pair.Make(whyNot)) GTEST_SKIP() << whyNot;
  SourceReset reset;
  struct Case {
    const char* name;
    bool present;
    UINT type;
    int expected;
  } cases[] = {
      {"an Ethernet-type adapter (the phone's USB network)", true, win::MIB_IF_TYPE_ETHERNET,
       CONNECTION_TYPE_USB},
      {"an 802.11 adapter", true, win::IF_TYPE_IEEE80211, CONNECTION_TYPE_WIFI},
      {"no adapter with the address", false, 0, CONNECTION_TYPE_WIFI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = c.present ? OneAdapter(pair.PcLink(), c.type, kelda_test::NetNamespacePair::kPcAddress)
                            : OneAdapter("other0", win::MIB_IF_TYPE_ETHERNET, "192.0.2.1");
    win::net::test::SetSource(source);
    ASSERT_TRUE(pair.RunOnPcSide([&] {
      RecordingOwner owner;
      MorvaneKeldaMainSocket server;
      server.SetListener(&owner);
      ASSERT_EQ(server.Initialize(0, 1), 0);
      ASSERT_EQ(server.Connect(L"10.207.0.1"), 0);
      ASSERT_TRUE(owner.WaitForLogs(ListensNow));
      Peer phone({"ip", "netns", "exec", pair.PhoneNamespace()});
      ASSERT_EQ(phone.Command("connect 10.207.0.1 " + std::to_string(server.GetListeningPort())),
                "connected");
      ASSERT_EQ(phone.Command("main 1 6869"), "sent");
      ASSERT_TRUE(owner.WaitForPrefix("request 6869"));
      // The type shows in what the owner hears when the phone goes.
      ASSERT_EQ(phone.Command("close"), "done");
      ASSERT_TRUE(owner.WaitForPrefix("disconnected"));
      EXPECT_EQ(owner.EventsWithPrefix("disconnected")[0], "disconnected " + std::to_string(c.expected));
    }));
  }
}

}  // namespace
