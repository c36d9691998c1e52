#include "peerweave/core/LattixMsg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "peerweave/core/CoreUtil.h"
#include "tests/support/ChildProcess.h"

namespace lattix {
namespace {

ZmsgPtr Frames(const std::vector<std::string>& frames) {
  ZmsgPtr m = zmsg_make();
  for (const std::string& f : frames) zmsg_add_text(m.get(), f);
  return m;
}

std::vector<std::string> TextsOf(zmsg_t* m) {
  std::vector<std::string> out;
  for (zframe_t* f = zmsg_first(m); f; f = zmsg_next(m)) out.push_back(zframe_text(f));
  return out;
}

TEST(LattixMsgTest, EnvelopesTakenApart) {
  struct Case {
    std::vector<std::string> frames;
    bool parses;
    int route;
    int kind;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {{"@x"}, false, 0, 0, {}},  // a target without a channel
      {{"games"}, false, 0, 0, {}},
      {{"games", "NODE"}, true, kRouteChannel, LATTIX_MSG_UNKNOWN, {}},
      {{"games", "NODE", "DATA", "text/plain", "hi"},
       true,
       kRouteChannel,
       LATTIX_MSG_DATA,
       {"text/plain", "hi"}},
      {{"games", "NODE", "DATA"}, true, kRouteChannel, LATTIX_MSG_DATA, {}},
      {{"@me", "Lattix", "NODE", "DATA", "application/lattix-internal   10", "BEACON", "100001"},
       true,
       kRouteDirect,
       LATTIX_MSG_INTERNAL,
       {"BEACON", "100001"}},
      {{"Lattix", "NODE", "DATA", "application/lattix-internal and more", "HALT"},
       true,
       kRouteChannel,
       LATTIX_MSG_INTERNAL,
       {"HALT"}},
      {{"Lattix", "NODE", "DATA", "application/lattix-interna", "x"},
       true,
       kRouteChannel,
       LATTIX_MSG_DATA,
       {"application/lattix-interna", "x"}},
      {{"Lattix", "NODE", "INTERNAL", "CHANNEL_LIST"},
       true,
       kRouteChannel,
       LATTIX_MSG_INTERNAL,
       {"CHANNEL_LIST"}},
      {{"games", "NODE", "FILE", "t"}, true, kRouteChannel, LATTIX_MSG_FILE, {"t"}},
      {{"games", "NODE", "NOTIFY"}, true, kRouteChannel, LATTIX_MSG_NOTIFY, {}},
      {{"games", "NODE", "WHAT", "x"}, true, kRouteChannel, LATTIX_MSG_UNKNOWN, {"x"}},
  };
  for (const Case& c : cases) {
    const std::string label = c.frames[0] + "/" + std::to_string(c.frames.size());
    LattixMsgPtr m = lattix_msg_parse(Frames(c.frames));
    ASSERT_EQ(c.parses, bool(m)) << label;
    if (!m) continue;
    EXPECT_EQ(c.route, m->route) << label;
    EXPECT_EQ(c.kind, m->kind) << label;
    EXPECT_EQ(c.rest, TextsOf(m->rest.get())) << label;
    EXPECT_EQ("NODE", m->origin);
    if (c.route == kRouteDirect) {
      EXPECT_EQ(c.frames[0], m->target);
      EXPECT_EQ(c.frames[1], m->channel);
    }
  }
}

TEST(LattixMsgTest, BuiltEnvelopes) {
  EXPECT_EQ((std::vector<std::string>{"@you", "games", "SECURE_PURE_DATA", "me", "NOTIFY"}),
            TextsOf(lattix_msg_build("me", "you", "games", LATTIX_MSG_NOTIFY, true).get()));
  EXPECT_EQ((std::vector<std::string>{"games", "me", "FILE"}),
            TextsOf(lattix_msg_build("me", "", "games", LATTIX_MSG_FILE, false).get()));
  EXPECT_FALSE(lattix_msg_build("me", "you", "", LATTIX_MSG_DATA, false));
  EXPECT_STREQ("UNKNOWN", lattix_msg_kind_name(9));

  // Internal commands are numbered per process from 1, printed in five columns.
  const int before = lattix_msg_sequence();
  while (lattix_msg_sequence() < 9) lattix_msg_build_internal("me", "", "Lattix");
  const std::vector<std::string> frames = TextsOf(lattix_msg_build_internal("me", "you", "Lattix").get());
  ASSERT_EQ(5u, frames.size());
  EXPECT_EQ("DATA", frames[3]);
  if (before <= 9) {
    EXPECT_EQ("application/lattix-internal   10", frames[4]);
  }
  EXPECT_EQ(std::max(before, 9) + 1, lattix_msg_sequence());
}

TEST(LattixFileMsgTest, FieldRules) {
  // type, exchange id, path, hash, size, IP, port [, event]
  struct Case {
    std::vector<std::string> fields;
    bool parses;
    uint64_t size;
    int port;
    const char* event;
  };
  const std::vector<std::string> base = {"t", "node1_7", "docs/a.txt", "CRC32:1", "10", "10.0.0.2"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> f = base;
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
  };
  auto sized = [&](const std::string& size) {
    std::vector<std::string> f = base;
    f[4] = size;
    f.push_back("50000");
    return f;
  };
  const Case cases[] = {
      {with({"49151"}), false, 0, 0, ""},
      {with({"49152"}), true, 10, 49152, "UNKNOWN"},
      {with({"0xC000"}), true, 10, 49152, "UNKNOWN"},
      {with({"65535", "EVT_REJECT"}), true, 10, 65535, "EVT_REJECT"},
      {with({"65536"}), false, 0, 0, ""},
      {with({"5x000"}), false, 0, 0, ""},
      {sized("0"), true, 0, 50000, "UNKNOWN"},
      {sized("18446744073709551615"), true, 18446744073709551615ull, 50000, "UNKNOWN"},
      {sized("18446744073709551616"), false, 0, 0, ""},
      {sized("ten"), false, 0, 0, ""},
      {sized(""), false, 0, 0, ""},
      {{"t", "node1_7", "docs/a.txt", "CRC32:1", "10"}, false, 0, 0, ""},  // five fields
  };
  for (const Case& c : cases) {
    std::vector<std::string> frames = {"games", "NODE", "FILE"};
    frames.insert(frames.end(), c.fields.begin(), c.fields.end());
    const std::string label = c.fields.size() > 6 ? c.fields[4] + "/" + c.fields[6] : "short";
    LattixFileMsgPtr f = lattix_file_msg_parse(lattix_msg_parse(Frames(frames)));
    ASSERT_EQ(c.parses, bool(f)) << label;
    if (!f) continue;
    EXPECT_EQ(c.size, f->filesize) << label;
    EXPECT_EQ(c.port, f->port) << label;
    EXPECT_EQ(c.event, f->event) << label;
    EXPECT_EQ("node1_7", f->exchange_id);
    EXPECT_EQ("docs/a.txt", f->path);
    EXPECT_EQ("games", f->msg->channel);
  }
}

TEST(LattixFileMsgTest, BuiltFileMessagesParseBack) {
  LattixFileMsgPtr f = lattix_file_msg_parse(lattix_msg_parse(Frames(
      {"games", "NODE", "FILE", "t", "x_1", "a b.txt", "CRC32:AB", "305600", "10.0.0.2", "50001", "900"})));
  ASSERT_TRUE(f);
  const std::vector<std::string> built = TextsOf(lattix_file_msg_build(*f).get());
  EXPECT_EQ((std::vector<std::string>{"games", "NODE", "t", "x_1", "a b.txt", "CRC32:AB", "305600",
                                      "10.0.0.2", "50001", "900"}),
            built);
}

// A real ZeroMQ subscriber, in Python, reads what the builder made.
TEST(LattixMsgWireTest, APythonSubscriberReadsTheFramesAsBuilt) {
  kelda_test::ChildProcess reader({"/usr/bin/python3",
                                   std::string(KELDA_SOURCE_DIR) + "/peerweave/tests/pysim/read_frames.py",
                                   "--prefix", "@"});
  std::string line;
  ASSERT_TRUE(reader.WaitForPrefix("PORT ", line));
  void* context = zmq_ctx_new();
  {
    ZmqSocket pub = zsocket_new(context, ZMQ_PUB);
    ASSERT_EQ(0, zmq_connect(pub.get(), ("tcp://127.0.0.1:" + line.substr(5)).c_str()));
    auto build = [] {
      ZmsgPtr m =
          lattix_msg_build("AAAAAAAAAAAAC350", "BBBBBBBBBBBBC352", "Lattix", LATTIX_MSG_INTERNAL, false);
      zmsg_add_text(m.get(), "BEACON");
      zmsg_add_text(m.get(), "100001");
      zmsg_addmem(m.get(), "\0\x01\xff", 3);
      return m;
    };
    const std::vector<std::string> expected = TextsOf(build().get());
    // A subscription reaches the publisher some time after the connection; send until read.
    std::vector<std::string> frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (frames.empty() && std::chrono::steady_clock::now() < deadline) {
      ASSERT_EQ(0, send_plain(build(), pub.get()));
      while (reader.ReadLine(line, std::chrono::milliseconds(50))) {
        if (line.rfind("FRAME ", 0) == 0) frames.push_back(line.substr(6));
        if (line == "END") break;
      }
    }
    ASSERT_EQ(expected.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      std::string hex;
      for (unsigned char c : expected[i]) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", c);
        hex += two;
      }
      // The numbers differ between the builds; the rest must be byte for byte.
      if (i == 4) {
        EXPECT_EQ(hex.substr(0, 54), frames[i].substr(0, 54));
      } else {
        EXPECT_EQ(hex, frames[i]) << "frame " << i;
      }
    }
  }
  zmq_ctx_term(context);
}

}  // namespace
}  // namespace lattix
