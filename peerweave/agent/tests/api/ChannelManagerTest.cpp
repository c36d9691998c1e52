// The channel manager over a recording messaging layer and file tasks whose answers the test
// sets: its tables, the joins it asks for, and what reaches the application.
#include <gtest/gtest.h>

#include <algorithm>

#include "peerweave/agent/LattixChannelManager.h"
#include "peerweave/agent/tests/api/Fakes.h"
#include "peerweave/peerweave.h"

namespace lattix_test {
namespace {

using Strings = std::vector<std::string>;

struct Answers {
  int cancel = 0;
};

class FakeSender : public lattix::FileSender {
 public:
  FakeSender(lattix::MessagingLayer* m, LattixCallbacks::LattixChannelCallback* c, Lines& lines,
             Answers& answers)
      : FileSender(m, c), _lines(lines), _answers(answers), _callback(c) {}
  int cancelFile(const std::string&, const std::string&) override { return _answers.cancel; }
  int cancelTask(const std::string&, const std::string&) override { return _answers.cancel; }
  void onNodeLeft(const std::string& node, const std::string& channel) override {
    _lines.Add("sender left " + node + " " + channel);
  }
  void failAllTasks(const std::string& node, const std::string& channel,
                    lattix::DeferredCalls& calls) override {
    _lines.Add("sender fail " + node + " " + channel);
    calls.push_back([=, cb = _callback] { cb->onMultiFileFinished(node, channel, "task", 5012); });
  }
  void setLocalNode(const std::string& node) override { _lines.Add("sender local " + node); }

 private:
  Lines& _lines;
  Answers& _answers;
  LattixCallbacks::LattixChannelCallback* _callback;
};

class FakeReceiver : public lattix::FileReceiver {
 public:
  FakeReceiver(lattix::MessagingLayer* m, LattixCallbacks::LattixChannelCallback* c, Lines& lines,
               Answers& answers)
      : FileReceiver(m, c), _lines(lines), _answers(answers) {}
  int cancelFile(const std::string&, const std::string&) override { return _answers.cancel; }
  int cancelTask(const std::string&, const std::string&) override { return _answers.cancel; }
  void onNodeLeft(const std::string& node, const std::string& channel) override {
    _lines.Add("receiver left " + node + " " + channel);
  }
  void failAllTasks(const std::string& node, const std::string& channel, lattix::DeferredCalls&) override {
    _lines.Add("receiver fail " + node + " " + channel);
  }

 private:
  Lines& _lines;
  Answers& _answers;
};

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() : coreCallback(app), channelCallback(app) {
    lattix::ChannelManagerParts parts;
    parts.messaging = [this](lattix::MeshMessageReceiver*) { return std::make_unique<FakeMessaging>(core); };
    parts.sender = [this](lattix::MessagingLayer* m, LattixCallbacks::LattixChannelCallback* c) {
      return std::make_unique<FakeSender>(m, c, tasks, senderAnswers);
    };
    parts.receiver = [this](lattix::MessagingLayer* m, LattixCallbacks::LattixChannelCallback* c) {
      return std::make_unique<FakeReceiver>(m, c, tasks, receiverAnswers);
    };
    manager = std::make_unique<lattix::LattixChannelManager>(&coreCallback, &channelCallback, parts);
    manager->setTmpPath("/tmp/in");
  }

  // A start and the core's word that it listens as "me".
  void Listening() {
    ASSERT_TRUE(manager->start());
    manager->notifyEvent("me", lattix::NOTIFY_CORE_LISTENING, "Lattix", 0);
  }
  void Joined(const std::string& node, const std::string& channel, const std::string& address) {
    manager->notifyJoinedEvent(node, lattix::NOTIFY_NODE_JOINED, channel, address);
  }

  Lines core, app, tasks;
  Answers senderAnswers, receiverAnswers;
  RecordingCore coreCallback;
  RecordingChannel channelCallback;
  std::unique_ptr<lattix::LattixChannelManager> manager;
};

TEST_F(ManagerTest, ChannelsJoinedBeforeTheStartGoOutWithTheirSecureFlag) {
  EXPECT_EQ(0, manager->joinChannel("#games", true));
  EXPECT_EQ(0, manager->joinChannel("chess", false));
  EXPECT_EQ(0, manager->joinChannel("chess", false));
  EXPECT_EQ(lattix::kJoinNameEmpty, manager->joinChannel("", false));
  EXPECT_TRUE(core.Take().empty());  // no core yet
  Listening();
  EXPECT_EQ((Strings{"start 0", "tmp /tmp/in"}), core.Take());
  EXPECT_EQ((Strings{"sender local me"}), tasks.Take());
  // The first peer brings the joins; "#games" stays secure.
  manager->notifyEvent("", lattix::NOTIFY_FIRST_PEER, "Lattix", 0);
  manager->notifyEvent("", lattix::NOTIFY_FIRST_PEER, "Lattix", 0);
  EXPECT_EQ((Strings{"join #games 1", "join chess 0"}), core.Take());
  EXPECT_EQ((Strings{"onCoreListening me", "onLattixPeers", "onLattixPeers"}), app.Take());
  EXPECT_EQ((Strings{"#games", "Lattix", "chess"}), manager->getJoinedChannelList());
}

TEST_F(ManagerTest, AfterARestartListedChannelsAreJoinedOnceTheCoreListens) {
  Listening();
  manager->joinChannel("#games", true);
  manager->joinChannel("chess", false);
  Joined("peer1", "#games", "10.0.0.5");
  Joined("peer2", "chess", "10.0.0.6");
  core.Take();
  tasks.Take();
  app.Take();

  EXPECT_EQ(1, manager->stop());
  Strings failed = tasks.Take();
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ((Strings{"receiver fail peer1 #games", "receiver fail peer2 chess", "sender fail peer1 #games",
                     "sender fail peer2 chess"}),
            failed);
  EXPECT_EQ((Strings{"stop"}), core.Take());
  // The failure reports were gathered under the locks and made afterwards.
  EXPECT_EQ((Strings{"onMultiFileFinished task 5012", "onMultiFileFinished task 5012"}), app.Take());
  EXPECT_TRUE(manager->getConnectedNodes("chess").empty());

  Listening();
  EXPECT_EQ((Strings{"start 1", "tmp /tmp/in", "join #games 1", "join chess 0"}), core.Take());
}

TEST_F(ManagerTest, SendsGoOnlyToJoinedChannels) {
  Listening();
  manager->joinChannel("games", false);
  core.Take();
  EXPECT_EQ(LATTIX_SEND_NOT_JOINED, manager->send("", "chess", "t", {"x"}));
  EXPECT_TRUE(core.Take().empty());
  EXPECT_EQ(0, manager->send("", "games", "t", {"x", "y"}));
  EXPECT_EQ((Strings{"send  games t 2"}), core.Take());
}

TEST_F(ManagerTest, NodesOfAChannel) {
  Listening();
  manager->joinChannel("games", false);
  Joined("peer1", "games", "10.0.0.5");
  Joined("peer1", "games", "10.0.0.9");  // joined again from a newer address
  Joined("peer2", "games", "10.0.0.6");
  Joined("peer3", "chess", "10.0.0.7");  // not a joined channel
  EXPECT_EQ("10.0.0.9", manager->getNodeIpAddress("peer1", "games"));
  EXPECT_EQ("", manager->getNodeIpAddress("peer3", "chess"));
  EXPECT_EQ((Strings{"peer1", "peer2"}), manager->getConnectedNodes("games"));

  tasks.Take();
  app.Take();
  manager->notifyEvent("peer1", lattix::NOTIFY_NODE_LEFT, "games", 7001);
  manager->notifyEvent("peer3", lattix::NOTIFY_NODE_LEFT, "chess", 7002);
  EXPECT_EQ((Strings{"peer2"}), manager->getConnectedNodes("games"));
  EXPECT_EQ((Strings{"sender left peer1 games", "receiver left peer1 games", "sender left peer3 chess",
                     "receiver left peer3 chess"}),
            tasks.Take());
  EXPECT_EQ((Strings{"onLeave peer1 games 7001", "onLeave peer3 chess 7002"}), app.Take());
}

TEST_F(ManagerTest, LeavingAListedChannel) {
  manager->joinChannel("games", false);  // listed and in the table, no core yet
  Listening();
  manager->joinChannel("chess", false);
  Joined("peer1", "chess", "10.0.0.5");
  core.Take();
  tasks.Take();
  manager->leaveChannel("chess");
  EXPECT_EQ((Strings{"leave chess"}), core.Take());
  EXPECT_EQ((Strings{"sender left peer1 chess", "receiver left peer1 chess"}), tasks.Take());
  manager->leaveChannel("never");
  EXPECT_TRUE(core.Take().empty());
  EXPECT_EQ((Strings{"Lattix", "games"}), manager->getJoinedChannelList());
}

TEST_F(ManagerTest, FileCallAnswers) {
  struct Case {
    int sender, receiver, answer;
  };
  const Case cases[] = {
      {5103, 0, 0}, {0, 5105, 0}, {5103, 5103, 5103}, {5105, 5103, 5105}, {5103, 5105, 5105}};
  for (const Case& c : cases) {
    senderAnswers.cancel = c.sender;
    receiverAnswers.cancel = c.receiver;
    EXPECT_EQ(c.answer, manager->cancelFile("games", "ID=a_1;NO=0001;TOT=0001;XMUL=FALSE;"))
        << c.sender << " " << c.receiver;
    EXPECT_EQ(c.answer, manager->cancelMultiFiles("games", "a_1")) << c.sender << " " << c.receiver;
  }
  EXPECT_EQ(lattix::kFileNoTask, manager->cancelFile("games", ""));
  EXPECT_EQ(lattix::kFileNoTask, manager->acceptMultiFiles("games", "", 0, 0, 0));
  int error = 0;
  EXPECT_EQ("", manager->shareFile("", "games", "t", "/etc/hostname", 100, &error));
  EXPECT_EQ(lattix::kFileNoTarget, error);
  EXPECT_EQ("", manager->multishareFiles("peer", "games", "t", {}, 100, &error));
  EXPECT_EQ(lattix::kFileNoTarget, error);

  manager->setTmpPath("");
  EXPECT_EQ("", manager->shareFile("peer", "games", "t", "/etc/hostname", 100, &error));
  EXPECT_EQ(lattix::kFileNoTmpPath, error);
  EXPECT_EQ(lattix::kFileNoTmpPath, manager->rejectFile("games", "x"));
  // An offer without a folder is refused at once and never announced.
  core.Take();
  manager->notifyFile("peer", "games", "f", "h", "ID=peer_1;NO=0001;TOT=0001;XMUL=FALSE;", "t", 5, "5");
  EXPECT_EQ((Strings{"reject ID=peer_1;NO=0001;TOT=0001;XMUL=FALSE;"}), core.Take());
  EXPECT_TRUE(app.Take().empty());
}

TEST_F(ManagerTest, NetworkChanges) {
  Listening();
  core.Take();
  manager->setConnectivityState(1);
  EXPECT_EQ((Strings{"network 0", "stop"}), core.Take());
  manager->setConnectivityState(0);
  EXPECT_EQ((Strings{"network 1", "start 1"}), core.Take());
}

}  // namespace
}  // namespace lattix_test
