// Two processes of the C example on loopback, each with its own root and the test's UDP port:
// they find each other, chat and hand over files through nothing but the SDK's header and
// library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "peerweave/core/tests/net/NodeProcess.h"

namespace peerweave_test {
namespace {

using Fields = std::vector<std::string>;

class ChatNode {
 public:
  ChatNode(int udpPort, const Fields& setup) : _root(OwnRoot()) {
    _process = std::make_unique<kelda_test::ChildProcess>(
        Fields{std::string(KELDA_BINARY_DIR) + "/bin/lattix_chat", _root + "/incoming",
               _root + "/lattix.log"},
        std::map<std::string, std::string>{{"KELDA_ROOT", _root},
                                           {"TMPDIR", _root + "/tmp"},
                                           {"KELDA_LATTIX_UDP_PORT", std::to_string(udpPort)}});
    ::mkdir((_root + "/incoming").c_str(), 0700);
    Expect("INIT 1");
    Ask("iface lo:127.0.0.1", "IFACE 1");
    Ask("udp 1", "UDP");
    for (const std::string& s : setup) Send(s);
  }
  ~ChatNode() {
    if (_process->Started()) {
      Send("quit");
      _process->Wait(std::chrono::seconds(20));
    }
  }

  bool Start() {
    Send("start");
    const Fields w = Expect("LISTENING", std::chrono::seconds(30));
    if (w.size() < 4) return false;
    _name = w[1];
    EXPECT_EQ("127.0.0.1", w[2]);  // the interface it was given
    _port = std::atoi(w[3].c_str());
    return true;
  }

  void Send(const std::string& command) { _process->WriteLine(command); }
  // Reads up to the first line that starts with the prefix; its words (none at the deadline).
  Fields Expect(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::string line;
    if (!_process->WaitForPrefix(prefix, line, timeout)) {
      ADD_FAILURE() << "no \"" << prefix << "\" from " << _name;
      return {};
    }
    return Words(line);
  }
  Fields Ask(const std::string& command, const std::string& answer) {
    Send(command);
    return Expect(answer);
  }
  // How many lines read so far start with the prefix.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : _process->Lines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  const std::string& Name() const { return _name; }
  int Port() const { return _port; }
  const std::string& Root() const { return _root; }

 private:
  std::string _root;
  std::unique_ptr<kelda_test::ChildProcess> _process;
  std::string _name;
  int _port = 0;
};

// Two started nodes that joined the channels.
class ChatPair : public ::testing::Test {
 protected:
  void Make(const Fields& setupA, const Fields& setupB, const Fields& channels) {
    const int udp = FreeUdpPort();
    a = std::make_unique<ChatNode>(udp, setupA);
    b = std::make_unique<ChatNode>(udp, setupB);
    ASSERT_TRUE(a->Start());
    ASSERT_TRUE(b->Start());
    for (const std::string& channel : channels)
      for (ChatNode* n : {a.get(), b.get()}) EXPECT_EQ("1", n->Ask("join " + channel, "JOINCHANNEL").at(1));
  }
  void Joined(const std::string& channel) {
    EXPECT_FALSE(a->Expect("JOIN " + b->Name() + " " + channel, std::chrono::seconds(30)).empty());
    EXPECT_FALSE(b->Expect("JOIN " + a->Name() + " " + channel, std::chrono::seconds(30)).empty());
  }

  std::unique_ptr<ChatNode> a, b;
};

TEST_F(ChatPair, TheyFindEachOtherChatAndHandOverFiles) {
  Make({}, {}, {"games"});
  Joined("games");
  EXPECT_EQ("0", a->Ask("send " + b->Name() + " games chat hello", "SEND").at(1));
  EXPECT_EQ((Fields{"DATA", a->Name(), "games", "chat", "1", "hello"}), b->Expect("DATA"));
  EXPECT_EQ(std::to_string(b->Port()), a->Ask("port " + b->Name(), "PORT").at(1));
  EXPECT_EQ((Fields{"NODES", "1", b->Name()}), a->Ask("nodes games", "NODES"));
  EXPECT_EQ("127.0.0.1", a->Ask("ip " + b->Name() + " games", "IP").at(1));

  // Three files, one of them empty: a task of two.
  const std::string one = a->Root() + "/one.bin", empty = a->Root() + "/empty.bin",
                    three = a->Root() + "/three.bin";
  WriteRandom(one, 700001, 1);
  WriteRandom(empty, 0, 2);
  WriteRandom(three, 1000, 3);
  const Fields shared =
      a->Ask("multishare " + b->Name() + " games " + one + " " + empty + " " + three, "MULTISHARE");
  ASSERT_EQ("0", shared.at(2));
  const std::string task = shared.at(1);
  const Fields sendStatus = a->Ask("status " + task, "STATUS");
  ASSERT_GE(sendStatus.size(), 5u);
  EXPECT_EQ((Fields{"STATUS", "SEND", b->Name(), "2", "701001"}),
            Fields(sendStatus.begin(), sendStatus.begin() + 5));

  const Fields notified = b->Expect("MULTI_NOTIFIED");
  ASSERT_EQ(7u, notified.size());
  EXPECT_EQ(task, notified[4]);
  EXPECT_EQ("2", notified[5]);
  EXPECT_EQ("701001", notified[6]);
  const Fields receiveStatus = b->Ask("status " + task, "STATUS");
  ASSERT_GE(receiveStatus.size(), 5u);
  EXPECT_EQ((Fields{"STATUS", "RECV", a->Name(), "1", "700001"}),
            Fields(receiveStatus.begin(), receiveStatus.begin() + 5));
  EXPECT_EQ("0", b->Ask("acceptmulti games " + task, "ACCEPTMULTI").at(1));

  std::map<std::string, std::string> received;  // file number to its temporary path
  for (int i = 0; i < 2; ++i) {
    const Fields r = b->Expect("MULTI_RECEIVED", std::chrono::seconds(60));
    ASSERT_EQ(8u, r.size());
    received[r[5]] = r[7];
  }
  EXPECT_EQ((Fields{"MULTI_FINISHED", a->Name(), "games", task, "0"}), b->Expect("MULTI_FINISHED"));
  EXPECT_EQ((Fields{"MULTI_FINISHED", b->Name(), "games", task, "0"}), a->Expect("MULTI_FINISHED"));
  EXPECT_TRUE(SameBytes(one, received["1"]));
  EXPECT_TRUE(SameBytes(three, received["2"]));
  EXPECT_EQ(1, b->Count("MULTI_NOTIFIED"));
  EXPECT_EQ(2, a->Count("MULTI_SENT"));

  // A file of a task that changes after it was offered fails at both ends, and so does the
  // task (its first file is sent whole before the receiver finds the change).
  const std::string big = a->Root() + "/big.bin", small = a->Root() + "/small.bin";
  WriteRandom(big, 2000000, 4);
  WriteRandom(small, 5000, 5);
  const Fields second = a->Ask("multishare " + b->Name() + " games " + big + " " + small, "MULTISHARE");
  ASSERT_EQ("0", second.at(2));
  const std::string changed = second.at(1);
  b->Expect("MULTI_NOTIFIED " + a->Name() + " games");
  WriteRandom(big, 2000000, 6);
  EXPECT_EQ("0", b->Ask("acceptmulti games " + changed, "ACCEPTMULTI").at(1));
  for (ChatNode* n : {a.get(), b.get()}) {
    const Fields failed = n->Expect("MULTI_FAILED", std::chrono::seconds(60));
    ASSERT_EQ(7u, failed.size());
    EXPECT_EQ((Fields{changed, "1", "5005"}), Fields(failed.begin() + 4, failed.end()));
    const Fields finished = n->Expect("MULTI_FINISHED", std::chrono::seconds(60));
    ASSERT_EQ(5u, finished.size());
    EXPECT_EQ((Fields{changed, "5005"}), Fields(finished.begin() + 3, finished.end()));
  }
}

TEST_F(ChatPair, SecureChannelsNeedTheSameSecret) {
  const Fields same = {"secret 00112233445566778899aabbccddeeff", "secure 1"};
  Make(same, same, {"#games"});
  Joined("#games");
  a->Send("send * #games chat sealed");
  EXPECT_EQ((Fields{"DATA", a->Name(), "#games", "chat", "1", "sealed"}), b->Expect("DATA"));
}

TEST(ChatTrio, AnotherSecretReadsNothing) {
  // A and C share a secret, B has another; all three join the secure channel. Secure mode
  // takes no node without a secret.
  const std::string one = "secret 00112233445566778899aabbccddeeff",
                    other = "secret ffeeddccbbaa99887766554433221100";
  const int udp = FreeUdpPort();
  ChatNode a(udp, {one, "secure 1"}), b(udp, {"secure 1", other, "secure 1"}), c(udp, {one, "secure 1"});
  EXPECT_EQ((Fields{"SECURE", "0"}), b.Expect("SECURE"));
  for (ChatNode* n : {&a, &b, &c}) EXPECT_EQ((Fields{"SECURE", "1"}), n->Expect("SECURE"));
  for (ChatNode* n : {&a, &b, &c}) {
    ASSERT_TRUE(n->Start());
    EXPECT_EQ("1", n->Ask("join #games", "JOINCHANNEL").at(1));
  }
  // Each end has the other in the channel only once their exchange is done: A sends to the
  // members it knows, so it must have heard of C, not only C of A.
  ASSERT_FALSE(c.Expect("JOIN " + a.Name() + " #games", std::chrono::seconds(30)).empty());
  ASSERT_FALSE(a.Expect("JOIN " + c.Name() + " #games", std::chrono::seconds(30)).empty());
  a.Send("send * #games chat sealed");
  EXPECT_EQ((Fields{"DATA", a.Name(), "#games", "chat", "1", "sealed"}), c.Expect("DATA"));
  // What went to every node of the channel reached C; B, with the other secret, reads none of it.
  b.Ask("channels", "CHANNELS");
  EXPECT_EQ(0, b.Count("DATA"));
}

}  // namespace
}  // namespace peerweave_test
