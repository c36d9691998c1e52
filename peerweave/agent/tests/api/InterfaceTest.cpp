// The C functions of peerweave.h over a manager whose messaging layer records what reaches
// it: argument checks, defaults, states and the answers without an agent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "peerweave/agent/LattixInterface.h"
#include "peerweave/agent/tests/api/Fakes.h"
#include "peerweave/peerweave.h"
#include "tests/support/RunProgram.h"

namespace lattix_test {
namespace {

using Strings = std::vector<std::string>;

class AcceptRecorder : public lattix::FileReceiver {
 public:
  AcceptRecorder(lattix::MessagingLayer* m, LattixCallbacks::LattixChannelCallback* c, Lines& lines)
      : FileReceiver(m, c), _lines(lines) {}
  int acceptFile(const std::string& channel, const std::string& id, long timeout, int retries,
                 long size) override {
    _lines.Add("acceptFile " + channel + " " + id + " " + N(timeout) + " " + N(retries) + " " + N(size));
    return 0;
  }
  int acceptTask(const std::string& channel, const std::string& id, long timeout, int retries,
                 long size) override {
    _lines.Add("acceptTask " + channel + " " + id + " " + N(timeout) + " " + N(retries) + " " + N(size));
    return 0;
  }

 private:
  Lines& _lines;
};

class InterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lattix::ChannelManagerParts parts;
    parts.messaging = [this](lattix::MeshMessageReceiver*) { return std::make_unique<FakeMessaging>(core); };
    parts.receiver = [this](lattix::MessagingLayer* m, LattixCallbacks::LattixChannelCallback* c) {
      return std::make_unique<AcceptRecorder>(m, c, core);
    };
    lattix::LattixInterface::instance().setParts(parts);
  }
  void TearDown() override {
    LattixRelease();
    lattix::LattixInterface::instance().setParts({});
  }
  // An agent whose core "listens" as the node name.
  void Running(const std::string& name = "ABCDEFGHIJKLC350") {
    ASSERT_EQ(1, LattixInit(folder.c_str()));
    ASSERT_EQ(1, LattixStart());
    lattix::LattixInterface::instance().manager()->notifyEvent(name, lattix::NOTIFY_CORE_LISTENING, "Lattix",
                                                               0);
    lattix::set_agent_state(LATTIX_STATE_RUNNING);
    core.Take();
  }

  std::string folder = [] {
    const char* root = std::getenv("KELDA_ROOT");
    return std::string(root && *root ? root : "/tmp");
  }();
  Lines core;
};

TEST_F(InterfaceTest, WithoutAnAgentEveryCallFailsQuietly) {
  int count = 7, error = 0;
  LattixHeader* h = LattixHeaderInit();
  LattixHeaderSetNodeName(h, "ABCDEFGHIJKL1F90");
  LattixPayload* payload = LattixPayloadInit();
  LattixPayloadAppendBlob(payload, "x", 1);
  for (int round = 0; round < 2; ++round) {  // before the first LattixInit and after LattixRelease
    EXPECT_EQ(0, LattixStart());
    EXPECT_EQ(0, LattixStop());
    EXPECT_EQ(0, LattixJoinChannel("games"));
    EXPECT_EQ(0, LattixLeaveChannel("games"));
    EXPECT_EQ(nullptr, LattixGetJoinedChannels(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(-1, LattixSendData(h, &payload));
    EXPECT_EQ(nullptr, payload);
    EXPECT_EQ(nullptr, LattixShareFile(h, "/etc/hostname", 100, &error));
    EXPECT_EQ(-1, error);
    EXPECT_EQ(-1, LattixAcceptFile("games", "x", 0, 0, 0));
    EXPECT_EQ(nullptr, LattixGetTransferStatus("x"));
    EXPECT_EQ(nullptr, LattixGetMyIP());
    EXPECT_EQ(nullptr, LattixGetNodeIpAddress("a", "games"));
    EXPECT_EQ(-1, LattixgetNodePort(h));
    EXPECT_EQ(-1, LattixGetMyPortNumber());
    EXPECT_EQ(0, LattixSetSecureMode(true));
    EXPECT_EQ(0, LattixSetUsingNetworkInterface("lo:127.0.0.1"));
    EXPECT_EQ(0, LattixSetTmpPath("/tmp"));
    EXPECT_EQ(nullptr, LattixGetTmpPath());
    LattixSetSendFileLimit(2);
    LattixSetConnectedState(1);
    EXPECT_EQ(0, LattixRelease());
    if (round == 0) {
      ASSERT_EQ(1, LattixInit(nullptr));
      EXPECT_EQ(1, LattixRelease());
      EXPECT_EQ(LATTIX_STATE_RELEASED, LattixGetState());
    }
  }
  EXPECT_TRUE(core.Take().size() <= 2);  // the stop and release of the one agent
  LattixHeaderDestroy(&h);
}

TEST_F(InterfaceTest, Lifecycle) {
  ASSERT_EQ(1, LattixInit(folder.c_str()));
  EXPECT_EQ(0, LattixInit(folder.c_str()));  // one agent per process
  EXPECT_EQ(LATTIX_STATE_INITIALISED, LattixGetState());
  EXPECT_STREQ(folder.c_str(), LattixGetTmpPath());
  EXPECT_EQ(0, LattixStop());  // not running: nothing changes
  EXPECT_EQ(LATTIX_STATE_INITIALISED, LattixGetState());
  LattixListener* table = LattixListenerInit();
  LattixSetListener(table);
  EXPECT_EQ(table, LattixGetListener());
  ASSERT_EQ(1, LattixStart());
  EXPECT_EQ(LATTIX_STATE_STARTING, LattixGetState());
  EXPECT_EQ(0, LattixStop());
  EXPECT_EQ(LATTIX_STATE_STARTING, LattixGetState());
  lattix::set_agent_state(LATTIX_STATE_RUNNING);
  EXPECT_EQ(1, LattixStop());
  EXPECT_EQ(LATTIX_STATE_STOPPING, LattixGetState());
  EXPECT_STREQ("1.5.0_20150903_1041970", LattixGetVersion());
  EXPECT_EQ(1, LattixRelease());  // frees the table too
  EXPECT_EQ(0, LattixRelease());
  EXPECT_EQ(nullptr, LattixGetListener());
}

TEST_F(InterfaceTest, ChannelNames) {
  Running();
  struct Case {
    const char* name;
    int answer;
    const char* wire;  // the join the core is asked for, or ""
  };
  const Case cases[] = {
      {"Lattix", 0, ""},
      {"#games", 1, "join #games 1"},
      {"#games", 1, ""},
      {"games", 1, "join games 0"},
      {"_x", 0, ""},
      {" x", 0, ""},
      {"", 0, ""},
      {nullptr, 0, ""},
      {"9lives", 1, "join 9lives 0"},
      {"lattix", 1, "join lattix 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer, LattixJoinChannel(c.name)) << (c.name ? c.name : "NULL");
    const Strings wire = core.Take();
    EXPECT_EQ(*c.wire ? Strings{c.wire} : Strings{}, wire) << (c.name ? c.name : "NULL");
  }
  int count = 0;
  char** names = LattixGetJoinedChannels(&count);
  ASSERT_EQ(5, count);
  EXPECT_STREQ("#games", names[0]);
  EXPECT_STREQ("Lattix", names[2]);
  LattixFreeChannels(names, count);

  EXPECT_EQ(0, LattixLeaveChannel("Lattix"));
  EXPECT_EQ(1, LattixLeaveChannel("never-joined"));
  EXPECT_EQ(1, LattixLeaveChannel("#games"));
  EXPECT_EQ((Strings{"leave #games"}), core.Take());
  count = 3;
  EXPECT_EQ(nullptr, LattixGetConnectedNodes(nullptr, &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ(nullptr, LattixGetConnectedNodes("games", &count));
  EXPECT_EQ(0, count);
}

TEST_F(InterfaceTest, NumbersThatAreCheckedOrDefaulted) {
  Running();
  struct PortRange {
    int first, last, answer;
    bool passed;
  };
  const PortRange ranges[] = {{49152, 49153, 0, true}, {49151, 50000, 1, false}, {50000, 65536, 1, false},
                              {60000, 50000, 0, true}, {65534, 65535, 0, true},  {65535, 65535, 1, false}};
  for (const PortRange& r : ranges) {
    EXPECT_EQ(r.answer, LattixsetPortRange(r.first, r.last)) << r.first << " " << r.last;
    EXPECT_EQ(r.passed ? Strings{"ports " + N(r.first) + " " + N(r.last)} : Strings{}, core.Take());
  }

  struct NodePort {
    const char* name;
    int port;
  };
  const NodePort names[] = {
      {"ABCDEFGHIJKL1F90", 8080},  {"ABCDEFGHIJKL1G90", -1},  {"ABCDEFGHIJKL", -1}, {"ABCDEF", -1},
      {"ABCDEFGHIJKLffff", 65535}, {"ABCDEFGHIJKL1F900", -1}, {nullptr, -1}};
  for (const NodePort& n : names) {
    LattixHeader* h = LattixHeaderInit();
    if (n.name) LattixHeaderSetNodeName(h, n.name);
    EXPECT_EQ(n.port, LattixgetNodePort(h)) << (n.name ? n.name : "NULL");
    LattixHeaderDestroy(&h);
  }

  EXPECT_EQ(0, LattixAcceptFile("games", "id", 0, 0, 0));
  EXPECT_EQ(0, LattixAcceptMultiFiles("games", "task", 500, 0, 4096));
  EXPECT_EQ((Strings{"acceptFile games id -1 -1 -1", "acceptTask games task 500 -1 4096"}), core.Take());

  EXPECT_EQ(-1, LattixDiscoverNode("key", "10.0.0.5", 0, 0));
  EXPECT_EQ(-1, LattixDiscoverNode("key", nullptr, 9000, 0));
  EXPECT_EQ(0, LattixDiscoverNode(nullptr, "10.0.0.5", 9000, 1));
  EXPECT_EQ(-1, LattixUndiscoverNode(""));
  EXPECT_EQ(0, LattixUndiscoverNode("key"));
  EXPECT_EQ((Strings{"discover  10.0.0.5 9000 1", "undiscover key"}), core.Take());
}

TEST_F(InterfaceTest, DataAndFiles) {
  Running("ABCDEFGHIJKLC350");
  ASSERT_EQ(1, LattixJoinChannel("games"));
  core.Take();
  LattixHeader* h = LattixHeaderInit();
  LattixHeaderSetChannel(h, "games");
  LattixHeaderSetType(h, "chat");
  LattixPayload* payload = nullptr;
  EXPECT_EQ(0, LattixSendData(h, &payload));  // no payload still reaches the manager
  payload = LattixPayloadInit();
  LattixPayloadAppendBlob(payload, "hello", 5);
  LattixPayloadAppendBlob(payload, "there", 5);
  EXPECT_EQ(0, LattixSendData(h, &payload));
  EXPECT_EQ(nullptr, payload);
  LattixHeaderSetChannel(h, "chess");
  payload = LattixPayloadInit();
  EXPECT_EQ(LATTIX_SEND_NOT_JOINED, LattixSendData(h, &payload));
  EXPECT_EQ((Strings{"send  games chat 0", "send  games chat 2"}), core.Take());

  const std::string path = folder + "/share.bin";
  std::ofstream(path, std::ios::binary) << std::string(1000, 'x');
  int error = -1;
  EXPECT_EQ(nullptr, LattixShareFile(h, path.c_str(), 100, &error));  // no node named
  EXPECT_EQ(LATTIX_FILE_NO_TARGET, error);
  LattixHeaderSetChannel(h, "games");
  LattixHeaderSetNodeName(h, "peer");
  LattixPayload* paths = LattixPayloadInit();
  LattixPayloadAppendBlob(paths, path.c_str(), int(path.size()) + 1);  // a terminator in the item is no harm
  LattixPayloadAppendBlob(paths, "/no/such/file", 13);
  char* task = LattixMultiShareFiles(h, &paths, 100, &error);
  ASSERT_NE(nullptr, task);
  EXPECT_EQ(0, error);
  EXPECT_EQ(nullptr, paths);
  EXPECT_EQ(0, std::strncmp(task, "ABCDEFGHIJKLC350_", 17));

  LattixTransferTaskInfo* status = LattixGetTransferStatus(task);
  ASSERT_NE(nullptr, status);
  EXPECT_STREQ("SEND", LattixTransferTaskInfoGetStatusType(status));
  EXPECT_STREQ("peer", LattixTransferTaskInfoGetNode(status));
  EXPECT_EQ(1, LattixTransferTaskInfoGetFileCount(status));
  EXPECT_EQ(1000, LattixTransferTaskInfoGetFileTotalSize(status));
  LattixTransferInfo* file = LattixTransferInfoListFirst(LattixTransferTaskInfoGetList(status));
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(path, LattixTransferInfoGetFilename(file));
  EXPECT_STREQ("NONE", LattixTransferInfoGetTmpPath(file));
  EXPECT_EQ(3, LattixTransferInfoGetReason(file));  // being shared
  LattixTransferTaskInfoDestroy(status);
  EXPECT_EQ(0, LattixCancelMultiFiles("games", task));
  std::free(task);
  LattixHeaderDestroy(&h);
}

TEST(LibraryTest, ExportsTheInterfaceAndNothingElse) {
  const kelda_test::RunResult nm =
      kelda_test::Run({"nm", "-D", "--defined-only", std::string(KELDA_BINARY_DIR) + "/lib/libpeerweave.so"});
  ASSERT_EQ(0, nm.exitCode);
  std::istringstream lines(nm.out);
  int interface = 0, rsa = 0;
  Strings others;
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(line.rfind(' ') + 1);
    if (name.rfind("Lattix", 0) == 0)
      ++interface;
    else if (name.rfind("RSAOnly_", 0) == 0)
      ++rsa;
    else
      others.push_back(name);
  }
  EXPECT_EQ(153 + 1, interface);  // the records and the driving functions, and the group secret
  EXPECT_EQ(3, rsa);
  EXPECT_EQ(Strings{}, others);
}

}  // namespace
}  // namespace lattix_test
