// The beacon text: built from the core's state, parsed within its datagram.
#include <gtest/gtest.h>

#include "peerweave/core/LattixUdp.h"
#include "peerweave/core/tests/net/CoreRig.h"

namespace peerweave_test {
namespace {

std::string Entry(const std::string& name) {
  const unsigned length = unsigned(name.size()) | 0x8000u;
  return std::string{char(length >> 8), char(length & 0xFF)} + name;
}

TEST(BeaconTextTest, BuiltAndReadBack) {
  CoreRig rig;
  rig.core.discovery_checksum = 300004;
  rig.core.channel_security["#games"] = lattix::kSecureChannel;
  rig.core.channel_security["chat"] = lattix::kNoneSecure;
  const std::string text = lattix::build_beacon_text(rig.core);
  EXPECT_EQ(0u, text.rfind("02 AAAAAAAAAAAAC350 50000 300004 50001 S0 T", 0)) << text;
  const std::string table = std::string("F\x03", 2) + Entry("@#games") + Entry("Lattix") + Entry("chat");
  EXPECT_EQ(table, text.substr(text.size() - table.size()));
  EXPECT_TRUE(rig.core.channel_list_fits);

  lattix::beacon_t b;
  b.ip = "127.0.0.1";
  ASSERT_TRUE(lattix::parse_beacon_text(text, b, rig.core));
  EXPECT_EQ("AAAAAAAAAAAAC350", b.name);
  EXPECT_EQ(50000, b.pub_port);
  EXPECT_EQ(50001, b.pull_port);
  EXPECT_EQ("300004", b.checksum);
  EXPECT_FALSE(b.secure);
  EXPECT_EQ(rig.core.channel_security.size(), b.channels.size());
  EXPECT_EQ((std::set<std::string>{"@#games", "Lattix", "chat"}), b.channels);
  EXPECT_TRUE(b.has_channels);
  EXPECT_EQ(lattix::wall_clock_ms(), b.timestamp);

  rig.core.emulator_mode = true;
  rig.core.transfer_port = 51000;
  EXPECT_NE(std::string::npos, lattix::build_beacon_text(rig.core).find(" 50001 ERP:51000 S0 T"));
}

TEST(BeaconTextTest, ATableThatDoesNotFitGoesAsTheOverflowMark) {
  CoreRig rig;
  for (int i = 0; i < 300; ++i)
    rig.core.channel_security["channel" + std::to_string(100 + i)] = lattix::kNoneSecure;
  const std::string text = lattix::build_beacon_text(rig.core);
  EXPECT_LE(text.size(), lattix::kBeaconMax);
  EXPECT_EQ(std::string("F\xFF", 2), text.substr(text.size() - 2));
  EXPECT_FALSE(rig.core.channel_list_fits);
  // A node whose own table did not fit reads no tables of others.
  lattix::beacon_t b;
  const std::string other =
      "02 BBBBBBBBBBBBC352 50002 100001 50003 S1 T5 " + std::string("F\x01", 2) + Entry("x");
  ASSERT_TRUE(lattix::parse_beacon_text(other, b, rig.core));
  EXPECT_FALSE(b.has_channels);
  EXPECT_TRUE(b.secure);
}

TEST(BeaconTextTest, ParsingRules) {
  CoreRig rig;
  const std::string head = "02 BBBBBBBBBBBBC352 50002 100001 50003";
  std::string big = "F" + std::string(1, char(128));
  for (int i = 0; i < 128; ++i) big += Entry("c" + std::to_string(i));
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
    size_t channels;
    bool secure;
    std::string ip;
  };
  const Case cases[] = {
      {"fields 1 to 5 only", head, true, 0, false, "127.0.0.1"},
      {"runs of spaces", "02  BBBBBBBBBBBBC352   50002 100001 50003   S1", true, 0, true, "127.0.0.1"},
      {"another version", "03" + head.substr(2), false, 0, false, ""},
      {"four fields", "02 BBBBBBBBBBBBC352 50002 100001", false, 0, false, ""},
      {"a letter in a port", "02 BBBBBBBBBBBBC352 5000x 100001 50003", false, 0, false, ""},
      {"a port above 65535", "02 BBBBBBBBBBBBC352 70000 100001 50003", false, 0, false, ""},
      {"an unknown tag keeps what came before", head + " S1 Q5 " + std::string("F\x01", 2) + Entry("x"), true,
       0, true, "127.0.0.1"},
      {"128 entries that fit are read", head + " " + big, true, 128, false, "127.0.0.1"},
      {"an entry past the end", head + " " + std::string("F\x01\x80\x10", 4) + "short", false, 0, false, ""},
      {"fewer entries than the count", head + " " + std::string("F\x02", 2) + Entry("x"), false, 0, false,
       ""},
      {"another node's address is not taken", head + " EIP:10.9.9.9 S1", true, 0, true, "127.0.0.1"},
      {"transfer fields of others are ignored", head + " ERI:10.9.9.9 ERP:51000 S0", true, 0, false,
       "127.0.0.1"},
  };
  for (const Case& c : cases) {
    lattix::beacon_t b;
    b.ip = "127.0.0.1";
    ASSERT_EQ(c.accepted, lattix::parse_beacon_text(c.text, b, rig.core)) << c.name;
    if (!c.accepted) continue;
    EXPECT_EQ("BBBBBBBBBBBBC352", b.name) << c.name;
    EXPECT_EQ(c.channels, b.channels.size()) << c.name;
    EXPECT_EQ(c.secure, b.secure) << c.name;
    EXPECT_EQ(c.ip, b.ip) << c.name;
  }
}

}  // namespace
}  // namespace peerweave_test
