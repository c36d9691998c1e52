// What the core does with messages of peers: the checks every message passes and the
// handshake commands, on a core without its thread.
#include <gtest/gtest.h>

#include "peerweave/core/SocketHandle.h"
#include "peerweave/core/tests/net/CoreRig.h"

namespace peerweave_test {
namespace {

const std::string kPeer = "BBBBBBBBBBBBC352";
const std::string kType = "application/lattix-internal    1";

lattix::ZmsgPtr Frames(const std::vector<std::string>& frames) {
  lattix::ZmsgPtr m = lattix::zmsg_make();
  for (const std::string& f : frames) lattix::zmsg_add_text(m.get(), f);
  return m;
}

lattix::recv_info_t From(const std::string& address, bool pure = false) {
  lattix::recv_info_t info;
  info.peer_address = address;
  info.pure = pure;
  return info;
}

class IncomingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.core.channel_security["games"] = lattix::kNoneSecure;
    rig.core.joined_channels["games"] = "exists";
    rig.core.channel_security["#vault"] = lattix::kSecureChannel;
    rig.core.joined_channels["#vault"] = "exists";
    peer = rig.AddPeer(kPeer, false, {"Lattix", "games"});
    ASSERT_TRUE(peer);
    peer->checksum = "100003";
    lattix::notify_node_channels(rig.core, *peer);
    rig.recorder.events.clear();
  }
  void Receive(const std::vector<std::string>& frames, const lattix::recv_info_t& info) {
    lattix::handle_peer_message(rig.core, Frames(frames), info);
  }

  CoreRig rig;
  lattix::peer_t* peer = nullptr;
};

TEST_F(IncomingTest, DataCountsFromAJoinedChannelAndThePeersOwnAddress) {
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    lattix::recv_info_t info;
    bool delivered;
  };
  const Case cases[] = {
      {"data", {"games", kPeer, "DATA", "text/plain", "hi"}, From("127.0.0.1"), true},
      {"only a type", {"games", kPeer, "DATA", "text/plain"}, From("127.0.0.1"), true},
      {"another connection", {"games", kPeer, "DATA", "text/plain", "hi"}, From("127.0.0.2"), false},
      {"a channel not joined", {"chess", kPeer, "DATA", "text/plain", "hi"}, From("127.0.0.1"), false},
      {"a node that is no peer", {"games", "CCCCCCCCCCCCC354", "DATA", "t", "hi"}, From("127.0.0.1"), false},
      {"clear on purpose on a secure channel",
       {"#vault", kPeer, "DATA", "t", "hi"},
       From("127.0.0.1", true),
       false},
  };
  for (const Case& c : cases) {
    rig.recorder.events.clear();
    Receive(c.frames, c.info);
    const bool got = !rig.recorder.events.empty() && rig.recorder.events.back().rfind("DATA ", 0) == 0;
    EXPECT_EQ(c.delivered, got) << c.name;
  }
  Receive({"games", kPeer, "DATA", "text/plain"}, From("127.0.0.1"));
  EXPECT_EQ("DATA " + kPeer + " games text/plain", rig.recorder.events.back()) << "an empty payload list";
}

TEST_F(IncomingTest, HandshakeCommands) {
  // A channel list with the checksum already known is spurious and changes nothing.
  Receive({"@" + rig.core.node_name, "Lattix", kPeer, "DATA", kType, "CHANNEL_LIST_RESP", "100003", "Lattix"},
          From("127.0.0.1"));
  EXPECT_EQ((std::set<std::string>{"Lattix", "games"}), peer->channels);
  Receive(
      {"@" + rig.core.node_name, "Lattix", kPeer, "DATA", kType, "CHANNEL_LIST_UPDATE", "100004", "Lattix"},
      From("127.0.0.1"));
  EXPECT_EQ((std::set<std::string>{"Lattix"}), peer->channels);
  EXPECT_EQ("100004", peer->checksum);

  // A heartbeat response makes a peer only for a node it does not know, of its own protocol
  // version, that gives the address it sends from.
  const std::string other = "CCCCCCCCCCCCC354";
  auto heartbeat = [&](const std::string& version, const std::string& name, const std::string& ip) {
    return std::vector<std::string>{"@" + rig.core.node_name,
                                    "Lattix",
                                    name,
                                    "DATA",
                                    kType,
                                    "HB_RESP",
                                    version,
                                    name,
                                    ip,
                                    "50004",
                                    "100001",
                                    "50005",
                                    "0",
                                    "1",
                                    "Lattix",
                                    "games"};
  };
  Receive(heartbeat("03", other, "127.0.0.1"), From("127.0.0.1"));
  Receive(heartbeat("02", other, "10.1.1.1"), From("127.0.0.1"));
  EXPECT_FALSE(lattix::find_peer(rig.core, other));
  Receive(heartbeat("02", kPeer, "127.0.0.1"), From("127.0.0.1"));
  EXPECT_EQ("100004", peer->checksum) << "a known peer's heartbeat changes nothing";
  Receive(heartbeat("02", other, "127.0.0.1"), From("127.0.0.1"));
  lattix::peer_t* made = lattix::find_peer(rig.core, other);
  ASSERT_TRUE(made);
  EXPECT_EQ("100001", made->checksum);
  EXPECT_TRUE(made->full_list);
  EXPECT_TRUE(rig.Saw("JOINED " + other + " games"));

  // A beacon request from a node that is no peer is not answered; from a peer it is.
  Receive({"@" + rig.core.node_name, "Lattix", "DDDDDDDDDDDDC356", "DATA", kType, "BEACON", "100001"},
          From("127.0.0.1"));
  Receive({"@" + rig.core.node_name, "Lattix", kPeer, "DATA", kType, "BEACON", "100004"}, From("127.0.0.1"));
  EXPECT_EQ("BEACON_RESP", rig.NextCommand());

  // HALT from the peer's address removes it with reason 5 and keeps its stamp.
  Receive({"Lattix", kPeer, "DATA", kType, "HALT", "1700000000000"}, From("127.0.0.2"));
  EXPECT_TRUE(lattix::find_peer(rig.core, kPeer));
  // A peer that gave us its keys ends only by a HALT sealed with them.
  peer->keys.keys_received = true;
  Receive({"Lattix", kPeer, "DATA", kType, "HALT", "1700000000000"}, From("127.0.0.1"));
  EXPECT_TRUE(lattix::find_peer(rig.core, kPeer));
  peer->keys.keys_received = false;
  Receive({"Lattix", kPeer, "DATA", kType, "HALT", "1700000000000"}, From("127.0.0.1"));
  EXPECT_FALSE(lattix::find_peer(rig.core, kPeer));
  EXPECT_TRUE(rig.Saw("DISAPPEARED " + kPeer + " 5"));
  EXPECT_EQ(1700000000000ULL, rig.core.halt_stamps.at(kPeer).timestamp);
}

TEST_F(IncomingTest, DiscoverReplacesTheAddressPlaceholder) {
  lattix::beacon_t placeholder;
  placeholder.name = "127.0.0.1-50010";
  placeholder.ip = "127.0.0.1";
  placeholder.pub_port = 50010;
  placeholder.pull_port = rig.tapPort;
  ASSERT_TRUE(lattix::peer_new(rig.core, placeholder));
  const std::string name = "EEEEEEEEEEEEC35A";
  Receive({"@127.0.0.1-50010", "Lattix", name, "DATA", kType, "DISCOVER", name, "127.0.0.1", "50010",
           std::to_string(rig.tapPort), "100001", "S0"},
          From("127.0.0.1"));
  EXPECT_TRUE(rig.Saw("DISAPPEARED 127.0.0.1-50010 3"));
  EXPECT_TRUE(lattix::find_peer(rig.core, name));
  EXPECT_FALSE(lattix::find_peer(rig.core, "127.0.0.1-50010"));
  // A DISCOVER that claims another address than its connection's makes nothing.
  Receive({"Lattix", "FFFFFFFFFFFFC35C", "DATA", kType, "DISCOVER", "FFFFFFFFFFFFC35C", "10.0.0.9", "50012",
           "50013", "100001", "S0"},
          From("127.0.0.1"));
  EXPECT_FALSE(lattix::find_peer(rig.core, "FFFFFFFFFFFFC35C"));
}

}  // namespace
}  // namespace peerweave_test

namespace peerweave_test {
namespace {

TEST_F(IncomingTest, FileOffersAndFileEvents) {
  auto offer = [&](const std::string& from, const std::string& id, const std::string& path,
                   const std::string& ip) {
    return std::vector<std::string>{"games",    from,  "FILE", "file/x", id,    path,
                                    "CRC32:AB", "300", ip,     "50020",  "300", "SHA256:00"};
  };
  // From a node that is no peer: reported, but nobody to acknowledge it to.
  Receive(offer("CCCCCCCCCCCCC354", "x_1", "docs/a.txt", "127.0.0.1"), From("127.0.0.1"));
  EXPECT_TRUE(rig.Saw("FILE_NOTIFY CCCCCCCCCCCCC354 a.txt x_1"));
  // From the peer: reported, stored and acknowledged.
  Receive(offer(kPeer, "x_2", "docs/b.txt", "127.0.0.1"), From("127.0.0.1"));
  EXPECT_TRUE(rig.Saw("FILE_NOTIFY " + kPeer + " b.txt x_2"));
  EXPECT_TRUE(rig.core.file_messages.count("x_2"));
  const std::vector<std::string> ack = rig.NextFrames();
  ASSERT_EQ(11u, ack.size());
  EXPECT_EQ("NOTIFY", ack[2]);
  EXPECT_EQ("x_2", ack[4]);
  EXPECT_EQ("EVT_RESPONSE_FILE", ack[10]);
  // An offer that points elsewhere than its sender, or names no file, goes nowhere.
  Receive(offer(kPeer, "x_3", "docs/c.txt", "10.0.0.9"), From("127.0.0.1"));
  Receive(offer(kPeer, "x_4", "docs/..", "127.0.0.1"), From("127.0.0.1"));
  EXPECT_FALSE(rig.core.file_messages.count("x_3"));
  EXPECT_FALSE(rig.core.file_messages.count("x_4"));
  EXPECT_FALSE(rig.Saw("FILE_NOTIFY " + kPeer + " c.txt x_3"));

  auto notify = [&](const std::string& id, const std::string& size, const std::string& event) {
    return std::vector<std::string>{"games",    kPeer, "NOTIFY",    "file/x", id,   "docs/b.txt",
                                    "CRC32:AB", size,  "127.0.0.1", "50020",  event};
  };
  Receive(notify("x_2", "300", "3"), From("127.0.0.1"));
  EXPECT_TRUE(rig.Saw("FAILED x_2 3"));
  Receive(notify("x_5", "many", "EVT_REJECT"), From("127.0.0.1"));
  EXPECT_FALSE(rig.Saw("FAILED x_5 11"));
  Receive(notify("x_2", "300", "EVT_REJECT"), From("127.0.0.1"));
  EXPECT_TRUE(rig.Saw("FAILED x_2 11"));
  EXPECT_FALSE(rig.core.file_messages.count("x_2"));
}

}  // namespace
}  // namespace peerweave_test
