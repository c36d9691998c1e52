// The core's timers on a fake clock: the beacon schedule, peer expiry and beacon requests,
// channel requests that go unanswered, HALT stamps, and the timing commands.
#include <gtest/gtest.h>

#include "peerweave/core/LattixSend.h"
#include "peerweave/core/LattixUdp.h"
#include "peerweave/core/SocketHandle.h"
#include "peerweave/core/tests/net/CoreRig.h"

namespace peerweave_test {
namespace {

using lattix::lattix_core_t;

lattix::ZmsgPtr Command(std::initializer_list<std::string> frames) {
  lattix::ZmsgPtr m = lattix::zmsg_make();
  for (const std::string& f : frames) lattix::zmsg_add_text(m.get(), f);
  return m;
}

TEST(BeaconScheduleTest, GapsDoubleEveryThirdBeaconUpToTheMaximum) {
  struct Case {
    const char* name;
    std::function<void(lattix_core_t&)> setup;
    std::vector<int> gaps;
  };
  const Case cases[] = {
      {"defaults", [](lattix_core_t&) {}, {1000, 1000, 2000, 2000, 2000, 4000, 4000, 4000, 8000, 8000, 8000}},
      {"smart discovery off",
       [](lattix_core_t& c) { c.set_smartDiscovery(false); },
       {1000, 1000, 1000, 1000, 1000, 1000}},
      {"liveness 40000",
       [](lattix_core_t& c) { c.set_livenessTimeout(40000); },
       {1000, 1000, 2000, 2000, 2000, 4000, 4000, 4000, 8000, 8000, 8000, 10000, 10000}},
      {"liveness below 15000",
       [](lattix_core_t& c) {
         lattix::handle_agent_command(c, Command({"SET_LIVENESS_TIMEOUT", "9000"}));
       },
       {1000, 1000, 1000, 1000, 1000}},
  };
  for (const Case& c : cases) {
    CoreRig rig;
    lattix::core_set_smart_discovery(true);
    rig.core.use_udp_discovery = true;
    c.setup(rig.core);
    rig.core.initDiscoveryValue();
    rig.core.next_beacon = rig.Now() + 100000;  // far off: the reset alone makes the first beacon due
    std::vector<uint64_t> sent;
    for (uint64_t t = 0; sent.size() <= c.gaps.size(); ++t) {
      rig.At(t);
      if (lattix::beacon_step(rig.core, rig.Now())) sent.push_back(t);
      ASSERT_LT(t, 200000u) << c.name;
    }
    EXPECT_EQ(0u, sent[0]) << c.name << ": the first beacon goes at once";
    for (size_t i = 0; i < c.gaps.size(); ++i) {
      const int gap = int(sent[i + 1] - sent[i]);
      EXPECT_GE(gap, c.gaps[i]) << c.name << " gap " << i;
      EXPECT_LE(gap, c.gaps[i] + 199) << c.name << " gap " << i;
    }
  }
  lattix::core_set_smart_discovery(true);
}

TEST(BeaconScheduleTest, TheJitterGrowsWithThePeers) {
  int highest = 0;
  for (int i = 0; i < 20000; ++i) {
    const int few = lattix::beacon_jitter(9);
    ASSERT_GE(few, 0);
    ASSERT_LE(few, 199);
    const int many = lattix::beacon_jitter(25);
    ASSERT_GE(many, 0);
    ASSERT_LE(many, 399);
    highest = std::max(highest, many);
  }
  EXPECT_GT(highest, 199);
}

TEST(PeerExpiryTest, ASilentPeerIsAskedAtTwoThirdsOfTheLivenessAndGoesAfterIt) {
  struct Case {
    std::set<std::string> channels;
    std::string gone;
  };
  const Case cases[] = {{{"Lattix"}, "DISAPPEARED BBBBBBBBBBBBC352 2"},
                        {{}, "DISAPPEARED BBBBBBBBBBBBC352 6"}};
  for (const Case& c : cases) {
    CoreRig rig;
    rig.core.use_udp_discovery = true;
    lattix::peer_t* peer = rig.AddPeer("BBBBBBBBBBBBC352", true, c.channels);
    ASSERT_TRUE(peer);
    for (uint64_t t : {1000u, 22666u}) {
      rig.At(t);
      lattix::peer_check_expiry(rig.core, rig.Now());
    }
    EXPECT_FALSE(peer->beacon_pending);
    rig.At(22667);
    lattix::peer_check_expiry(rig.core, rig.Now());
    EXPECT_TRUE(peer->beacon_pending);
    EXPECT_EQ("BEACON", rig.NextCommand());
    rig.At(34000);
    lattix::peer_check_expiry(rig.core, rig.Now());
    EXPECT_TRUE(lattix::find_peer(rig.core, "BBBBBBBBBBBBC352"));
    rig.At(34001);
    lattix::peer_check_expiry(rig.core, rig.Now());
    EXPECT_FALSE(lattix::find_peer(rig.core, "BBBBBBBBBBBBC352"));
    EXPECT_TRUE(rig.Saw(c.gone)) << c.gone;
  }
}

TEST(PeerExpiryTest, APeerFoundByHandshakeWithoutNodeExpiryStaysWhileDiscoveryRuns) {
  CoreRig rig;
  rig.core.use_udp_discovery = true;
  ASSERT_TRUE(rig.AddPeer("BBBBBBBBBBBBC352", false));
  rig.At(1000000);
  lattix::peer_check_expiry(rig.core, rig.Now());
  EXPECT_TRUE(lattix::find_peer(rig.core, "BBBBBBBBBBBBC352"));
  // Without UDP discovery a peer without channels goes once it was silent too long.
  rig.core.use_udp_discovery = false;
  lattix::peer_check_expiry(rig.core, rig.Now());
  EXPECT_FALSE(lattix::find_peer(rig.core, "BBBBBBBBBBBBC352"));
  EXPECT_TRUE(rig.Saw("DISAPPEARED BBBBBBBBBBBBC352 6"));
}

TEST(PeerChannelRequestTest, SixUnansweredRequestsSilenceThePeerUntilItIsHeardAgain) {
  CoreRig rig;
  lattix::peer_t* peer = rig.AddPeer("BBBBBBBBBBBBC352", false);
  ASSERT_TRUE(peer);
  int sent = 0;
  for (int k = 1; k <= 6; ++k) {
    rig.At(uint64_t(2001 * k));
    lattix::peer_touch(rig.core, *peer, rig.Now(), true);
    ASSERT_EQ("CHANNEL_LIST", rig.NextCommand()) << k;
    ++sent;
    // Within 2 s of a request no other goes out.
    rig.At(uint64_t(2001 * k + 1000));
    lattix::peer_touch(rig.core, *peer, rig.Now(), true);
  }
  EXPECT_EQ(6, peer->channel_request_count);
  rig.At(2001 * 7);
  lattix::peer_touch(rig.core, *peer, rig.Now(), true);
  EXPECT_TRUE(peer->not_responding);
  EXPECT_FALSE(peer->outgoing);
  // Heard again: a new connection and a new request.
  rig.At(2001 * 7 + 10);
  lattix::peer_touch(rig.core, *peer, rig.Now(), false);
  EXPECT_FALSE(peer->not_responding);
  EXPECT_TRUE(peer->outgoing);
  EXPECT_EQ("CHANNEL_LIST", rig.NextCommand());
  EXPECT_EQ(0, peer->channel_request_count);
  EXPECT_EQ("", rig.NextCommand(200)) << "one request per touch, no more";
  EXPECT_EQ(6, sent);
}

TEST(HaltStampTest, BeaconsFromBeforeAHaltAreIgnoredForFiveSeconds) {
  CoreRig rig;
  rig.core.use_udp_discovery = true;
  const uint64_t halt = 1700000000000ULL;
  lattix::timestamp_new(rig.core, "BBBBBBBBBBBBC352", halt, rig.Now());
  lattix::beacon_t old;
  old.name = "BBBBBBBBBBBBC352";
  old.ip = "127.0.0.1";
  old.pub_port = 1;
  old.pull_port = rig.tapPort;
  old.checksum = "100001";
  old.timestamp = halt - 1;
  for (uint64_t t : {3000u, 4999u}) {
    rig.At(t);
    lattix::peer_check_expiry(rig.core, rig.Now());
    lattix::beacon_t b = old;
    lattix::handle_beacon(rig.core, b, rig.Now());
    EXPECT_FALSE(lattix::find_peer(rig.core, old.name)) << t;
  }
  lattix::beacon_t newer = old;
  newer.timestamp = halt + 1;
  lattix::handle_beacon(rig.core, newer, rig.Now());
  EXPECT_TRUE(lattix::find_peer(rig.core, old.name)) << "a beacon after the HALT counts at once";
  rig.core.peers.clear();

  rig.At(6000);
  lattix::peer_check_expiry(rig.core, rig.Now());
  EXPECT_TRUE(rig.core.halt_stamps.empty());
  lattix::beacon_t b = old;
  lattix::handle_beacon(rig.core, b, rig.Now());
  EXPECT_TRUE(lattix::find_peer(rig.core, old.name));
}

TEST(TimingCommandTest, LivenessTimeouts) {
  struct Case {
    const char* value;
    bool smart;
    int liveness, periodic, maximum;
  };
  const Case cases[] = {
      {"9000", true, 15000, 5000, 1000},
      {"40000", true, 40000, 30000, 10000},
      {"40000", false, 40000, 5000, 1000},
      {"forty", true, 34000, 24000, 8000},
  };
  for (const Case& c : cases) {
    CoreRig rig;
    lattix::core_set_smart_discovery(true);
    if (!c.smart) rig.core.set_smartDiscovery(false);
    lattix::peer_t* peer = rig.AddPeer("BBBBBBBBBBBBC352", false);
    rig.At(5000);
    lattix::handle_agent_command(rig.core, Command({"SET_LIVENESS_TIMEOUT", c.value}));
    EXPECT_EQ(c.liveness, rig.core.liveness_timeout) << c.value;
    EXPECT_EQ(c.periodic, rig.core.periodic_beacon_timeout) << c.value;
    EXPECT_EQ(c.maximum, rig.core.max_beacon_interval) << c.value;
    if (std::string(c.value) != "forty") {
      EXPECT_EQ(rig.Now(), peer->last_seen) << c.value;
    }
  }
  lattix::core_set_smart_discovery(true);
}

TEST(ChannelCommandTest, JoinAndLeaveOfTheOwnTable) {
  CoreRig rig;
  rig.core.discovery_checksum = 100001;
  ASSERT_TRUE(rig.AddPeer("BBBBBBBBBBBBC352", false, {"@games"}));
  auto join = [&](const char* value) {
    lattix::handle_agent_command(rig.core, Command({"JOIN", "games", value}));
  };

  join(lattix::kSecureChannel);  // secure mode is off
  EXPECT_EQ(lattix::kNoneSecure, rig.core.channel_security["games"]);
  EXPECT_EQ(100002, rig.core.discovery_checksum);
  EXPECT_EQ("CHANNEL_LIST_UPDATE", rig.NextCommand());
  join(lattix::kSecureChannel);
  EXPECT_EQ(lattix::kSecureChannel, rig.core.channel_security["games"]);
  EXPECT_EQ(100003, rig.core.discovery_checksum);
  EXPECT_EQ("CHANNEL_LIST_UPDATE", rig.NextCommand());
  EXPECT_TRUE(rig.Saw("JOINED BBBBBBBBBBBBC352 games"));
  join(lattix::kSecureChannel);
  EXPECT_EQ(100003, rig.core.discovery_checksum) << "the same value again changes nothing";

  lattix::handle_agent_command(rig.core, Command({"LEAVE", "never-joined"}));
  EXPECT_EQ(100004, rig.core.discovery_checksum);
  EXPECT_EQ("CHANNEL_LIST_UPDATE", rig.NextCommand());
  lattix::handle_agent_command(rig.core, Command({"LEAVE", "games"}));
  EXPECT_FALSE(rig.core.joined_channels.count("games"));
  EXPECT_EQ("CHANNEL_LIST_UPDATE", rig.NextCommand());

  // Data for a node that is no peer goes nowhere.
  lattix::handle_agent_command(rig.core, Command({"DIRECT", "NOBODYNOBODYC354", "Lattix", "DATA", "t", "x"}));
  EXPECT_EQ("", rig.NextCommand(200));
  EXPECT_EQ(-1, lattix::handle_agent_command(rig.core, Command({"HALT"})));
}

TEST(ChannelCommandTest, SendersWithoutARunningCoreAnswerTheirRefusal) {
  CoreRig rig;
  EXPECT_EQ(-1, lattix::join_channel(rig.core, "games", false));
  EXPECT_EQ(-1, lattix::leave_channel(rig.core, "games"));
  EXPECT_EQ(lattix::kSendNotRunning, lattix::send_data(rig.core, "", "games", "t", {"x"}));
  EXPECT_EQ(-1, lattix::share_file(rig.core, "", "games", "t", "/a", "id", 1, 1000));
  EXPECT_EQ(-1, rig.core.stop());
  EXPECT_EQ(-1, lattix::set_tmp_path(rig.core, std::string(255, 'x')));
  EXPECT_EQ(0, lattix::set_tmp_path(rig.core, std::string(254, 'x')));
  EXPECT_EQ(std::string(254, 'x'), lattix::core_tmp_path());
}

}  // namespace
}  // namespace peerweave_test
