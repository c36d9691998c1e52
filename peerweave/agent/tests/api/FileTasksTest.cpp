// The file sender and the file receiver over a recording messaging layer: what they ask of
// the core and what they tell the application.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>

#include "peerweave/agent/FileReceiver.h"
#include "peerweave/agent/FileSender.h"
#include "peerweave/agent/tests/api/Fakes.h"

namespace lattix_test {
namespace {

using lattix::decodeExchangeId;
using lattix::makeExchangeId;
using Strings = std::vector<std::string>;

TEST(ExchangeIdTest, WritesAndReadsBothWays) {
  EXPECT_EQ("ID=node1_7;NO=0001;TOT=0001;XMUL=FALSE;", makeExchangeId("node1_7", 1, 1, false));
  EXPECT_EQ("ID=a_2;NO=0002;TOT=0003;XMUL=TRUE;", makeExchangeId("a_2", 2, 3, true));

  struct Case {
    std::string text, task;
    int index, total;
    bool multi;
  };
  const Case cases[] = {
      {"ID=node1_7;NO=0001;TOT=0001;XMUL=FALSE;", "node1_7", 1, 1, false},
      {"ID=a_2;NO=0002;TOT=0003;XMUL=TRUE;", "a_2", 2, 3, true},
      {"XMUL=TRUE;TOT=0003;NO=0003;ID=b_1", "b_1", 3, 3, true},   // any order, no last ";"
      {"ID=x;ID=y;NO=0001;TOT=0002;", "y", 1, 2, false},          // a repeated key keeps its last value
      {"not an exchange id", "not an exchange id", 1, 1, false},  // not in key-value form
      {"ID=z;TOT=0001;XMUL=TRUE;", "ID=z;TOT=0001;XMUL=TRUE;", 1, 1, false},  // NO missing
      {"ID=;NO=0001;TOT=0001;", "ID=;NO=0001;TOT=0001;", 1, 1, false},        // ID empty
  };
  for (const Case& c : cases) {
    const lattix::ExchangeIdInfo info = decodeExchangeId(c.text);
    EXPECT_EQ(c.task, info.taskId) << c.text;
    EXPECT_EQ(c.index, info.index) << c.text;
    EXPECT_EQ(c.total, info.total) << c.text;
    EXPECT_EQ(c.multi, info.multi) << c.text;
  }
}

std::string Folder() {
  const char* root = std::getenv("KELDA_ROOT");
  const std::string folder = std::string(root && *root ? root : "/tmp") + "/files";
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

std::string File(const std::string& name, size_t size) {
  const std::string path = Folder() + "/" + name;
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  return path;
}

// The task number a share of the id used.
int Number(const std::string& id) { return std::atoi(decodeExchangeId(id).taskId.substr(6).c_str()); }

class SenderTest : public ::testing::Test {
 protected:
  SenderTest() : messaging(core), callback(app), sender(&messaging, &callback) {
    sender.setLocalNode("node1");
  }

  // The multi-file task of three files, and the exchange ids of its files.
  std::string ShareThree(int limit) {
    sender.setSendFileLimit(limit);
    int error = -1;
    const std::string task = sender.multishareFile(
        "peer", "games", "t", {File("a", 10), File("b", 20), File("c", 30)}, 5000, &error);
    EXPECT_EQ(0, error);
    return task;
  }
  void Failed(const std::string& id, int reason) {
    sender.onFileFailed("peer", "games", "f", "h", id, reason);
  }
  void Sent(const std::string& id) { sender.onFileSent("peer", "games", "f", "h", id, "t", 10); }

  Lines core, app;
  FakeMessaging messaging;
  RecordingChannel callback;
  lattix::FileSender sender;
};

TEST_F(SenderTest, MissingOrEmptyFilesMakeNoTaskButUseANumber) {
  int error = -1;
  const std::string first = sender.shareFile("peer", "games", "t", File("one", 5), 5000, &error);
  EXPECT_EQ(0, error);
  EXPECT_EQ((Strings{"share peer games " + Folder() + "/one " + first + " 5"}), core.Take());
  for (const std::string& path : {Folder() + "/missing", File("empty", 0)}) {
    EXPECT_EQ("", sender.shareFile("peer", "games", "t", path, 5000, &error));
    EXPECT_EQ(lattix::kFileNothingToSend, error);
  }
  EXPECT_EQ("", sender.multishareFile("peer", "games", "t", {File("empty", 0)}, 5000, &error));
  EXPECT_EQ(lattix::kFileNothingToSend, error);
  const std::string next = sender.shareFile("peer", "games", "t", File("two", 5), 5000, &error);
  EXPECT_EQ(Number(first) + 4, Number(next));
  EXPECT_TRUE(sender.getTransferTaskInfo(decodeExchangeId(first).taskId).entries.size() == 1);
}

TEST_F(SenderTest, WithoutALocalNodeNothingIsShared) {
  lattix::FileSender unnamed(&messaging, &callback);
  int single = 0, multi = 0;
  EXPECT_EQ("", unnamed.shareFile("peer", "games", "t", File("one", 5), 5000, &single));
  EXPECT_EQ("", unnamed.multishareFile("peer", "games", "t", {File("one", 5)}, 5000, &multi));
  EXPECT_EQ(lattix::kFileRefused, single);
  EXPECT_EQ(lattix::kFileRefused, multi);
  EXPECT_TRUE(core.Take().empty());
}

TEST_F(SenderTest, EmptyPathsAreLeftOutAndTheLimitPacesTheFiles) {
  sender.setSendFileLimit(1);
  int error = -1;
  const std::string task =
      sender.multishareFile("peer", "games", "t", {File("a", 10), File("e", 0), File("c", 30)}, 5000, &error);
  ASSERT_EQ(0, error);
  const std::string one = makeExchangeId(task, 1, 2, true), two = makeExchangeId(task, 2, 2, true);
  EXPECT_EQ((Strings{"share peer games " + Folder() + "/a " + one + " 40"}), core.Take());

  const lattix::TransferTaskRecord status = sender.getTransferTaskInfo(task);
  EXPECT_EQ("SEND", status.direction);
  EXPECT_EQ(2, status.count);
  EXPECT_EQ(40u, status.totalSize);
  ASSERT_EQ(2u, status.entries.size());
  EXPECT_EQ(one, status.entries[0].exchangeId);
  EXPECT_EQ(lattix::STATE_SHARING, status.entries[0].state);
  EXPECT_EQ(lattix::STATE_SEND_WAITING, status.entries[1].state);

  sender.onChunkSent("peer", "games", "f", "h", one, "t", 10, 0, 10);
  EXPECT_EQ(10u, sender.getTransferTaskInfo(task).entries[0].offset);
  EXPECT_TRUE(core.Take().empty());  // still one in flight
  Sent(one);
  EXPECT_EQ((Strings{"share peer games " + Folder() + "/c " + two + " 40"}), core.Take());
  Sent(two);
  EXPECT_EQ((Strings{"onMultiChunkSent " + task + " 1 0", "onMultiFileSent " + task + " 1",
                     "onMultiFileSent " + task + " 2", "onMultiFileFinished " + task + " 0"}),
            app.Take());
  EXPECT_EQ(0, sender.getTransferTaskInfo(task).count);  // the task is gone
}

TEST_F(SenderTest, AFailureOfOneFileEndsTheTask) {
  {
    // Limit 1: files 2 and 3 were never shared; they stop at once.
    const std::string task = ShareThree(1);
    core.Take();
    Failed(makeExchangeId(task, 1, 3, true), 5005);
    EXPECT_TRUE(core.Take().empty());
    EXPECT_EQ((Strings{"onMultiFileFailed " + task + " 1 5005", "onMultiFileFinished " + task + " 5005"}),
              app.Take());
  }
  {
    // Limit 3: files 2 and 3 are canceled and end with the core's answers; the task's end
    // keeps the reason of the first failure.
    const std::string task = ShareThree(3);
    auto id = [&](int k) { return makeExchangeId(task, k, 3, true); };
    core.Take();
    Failed(id(1), 5005);
    EXPECT_EQ((Strings{"cancel " + id(2), "cancel " + id(3)}), core.Take());
    Failed(id(2), 5012);
    Failed(id(3), 5012);
    EXPECT_EQ((Strings{"onMultiFileFailed " + task + " 1 5005", "onMultiFileFailed " + task + " 2 5012",
                       "onMultiFileFailed " + task + " 3 5012", "onMultiFileFinished " + task + " 5005"}),
              app.Take());
  }
}

TEST_F(SenderTest, ARefusalFinishesTheTaskWithoutFileReports) {
  const std::string task = ShareThree(1);
  Failed(makeExchangeId(task, 1, 3, true), 5011);
  EXPECT_EQ((Strings{"onMultiFileFinished " + task + " 5011"}), app.Take());
  EXPECT_EQ(0, sender.getTransferTaskInfo(task).count);
}

TEST_F(SenderTest, CancelAnswers) {
  int error = 0;
  const std::string id = sender.shareFile("peer", "games", "t", File("one", 5), 5000, &error);
  const std::string task = decodeExchangeId(id).taskId;
  core.Take();
  EXPECT_EQ(lattix::kFileRefused, sender.cancelFile("games", "not an exchange id"));
  EXPECT_EQ(lattix::kFileRefused, sender.cancelFile("games", makeExchangeId(task, 2, 1, false)));
  EXPECT_EQ(lattix::kFileNoTask, sender.cancelTask("games", "node1_99999"));
  EXPECT_EQ(lattix::kFileRefused, sender.cancelFile("chess", id));
  EXPECT_TRUE(core.Take().empty());
  EXPECT_EQ(0, sender.cancelFile("games", id));
  EXPECT_EQ((Strings{"cancel " + id}), core.Take());
  Failed(id, 5012);
  EXPECT_EQ((Strings{"onFileFailed f h " + id + " 5012"}), app.Take());
}

TEST_F(SenderTest, FailAllTasksReportsOnlyWhenTheCallerRunsTheCalls) {
  int error = 0;
  const std::string id = sender.shareFile("peer", "games", "t", File("one", 5), 5000, &error);
  const std::string task = ShareThree(1);
  lattix::DeferredCalls calls;
  sender.failAllTasks("peer", "games", calls);
  EXPECT_TRUE(app.Take().empty());
  for (auto& call : calls) call();
  Strings got = app.Take();
  std::sort(got.begin(), got.end());
  EXPECT_EQ((Strings{"onFileFailed " + Folder() + "/one KNOWN " + id + " 5012",
                     "onMultiFileFailed " + task + " 1 5012", "onMultiFileFailed " + task + " 2 5012",
                     "onMultiFileFailed " + task + " 3 5012", "onMultiFileFinished " + task + " 5012"}),
            got);
  EXPECT_EQ(0, sender.getTransferTaskInfo(task).count);
}

class ReceiverTest : public ::testing::Test {
 protected:
  ReceiverTest() : messaging(core), callback(app), receiver(&messaging, &callback) {}

  std::string Id(int k, int total = 3) { return makeExchangeId("peer_4", k, total, total > 1); }
  void Offer(int k, int total = 3) {
    receiver.onFileNotified("peer", "games", "f" + N(k), "h", Id(k, total), "t", 100, "0x12c", true);
  }
  void Done(int k) { receiver.onFileReceived("peer", "games", "f", "h", Id(k), "t", 100, "/tmp/x" + N(k)); }

  Lines core, app;
  FakeMessaging messaging;
  RecordingChannel callback;
  lattix::FileReceiver receiver;
};

TEST_F(ReceiverTest, ATaskIsAnnouncedOnceAndLaterFilesAreTakenAsAccepted) {
  Offer(1);
  EXPECT_EQ((Strings{"onMultiFileNotified peer f1 peer_4 3 300"}), app.Take());
  EXPECT_EQ(lattix::kFileRefused, receiver.acceptTask("chess", "peer_4", 100, 3, 4096));
  EXPECT_EQ(0, receiver.acceptTask("games", "peer_4", 100, 3, 4096));
  EXPECT_EQ(lattix::kFileNoTask, receiver.acceptTask("games", "peer_4", 100, 3, 4096));  // nothing waits
  Offer(2);
  Done(1);
  Done(2);
  // Files 1 and 2 are in, file 3 is not offered yet: the task goes on.
  EXPECT_EQ(2, receiver.getTransferTaskInfo("peer_4").count);
  Offer(3);
  Done(3);
  EXPECT_EQ((Strings{"accept " + Id(1) + " 100 3 4096", "accept " + Id(2) + " 100 3 4096",
                     "accept " + Id(3) + " 100 3 4096"}),
            core.Take());
  EXPECT_EQ((Strings{"onMultiFileReceived peer_4 1 /tmp/x1", "onMultiFileReceived peer_4 2 /tmp/x2",
                     "onMultiFileReceived peer_4 3 /tmp/x3", "onMultiFileFinished peer_4 0"}),
            app.Take());
  EXPECT_EQ(0, receiver.getTransferTaskInfo("peer_4").count);
}

TEST_F(ReceiverTest, RejectAnswers) {
  Offer(1);
  Offer(2);
  app.Take();
  EXPECT_EQ(lattix::kFileNoTask, receiver.rejectTask("games", "peer_9"));
  EXPECT_EQ(lattix::kFileRefused, receiver.rejectFile("games", Id(3)));
  EXPECT_EQ(lattix::kFileRefused, receiver.rejectTask("chess", "peer_4"));
  EXPECT_EQ(0, receiver.rejectFile("games", Id(2)));
  // One refusal per waiting file, and no callback.
  EXPECT_EQ((Strings{"reject " + Id(1), "reject " + Id(2)}), core.Take());
  EXPECT_TRUE(app.Take().empty());

  Offer(1);
  ASSERT_EQ(0, receiver.acceptFile("games", Id(1), 0, 0, 0));
  core.Take();
  EXPECT_EQ(lattix::kFileAlreadyAccepted, receiver.rejectTask("games", "peer_4"));
  EXPECT_TRUE(core.Take().empty());
  EXPECT_EQ(lattix::STATE_RECEIVING, receiver.getTransferTaskInfo("peer_4").entries[0].state);
}

TEST_F(ReceiverTest, ProgressAndLateEvents) {
  Offer(1, 1);
  EXPECT_EQ((Strings{"onFileNotified peer f1 " + Id(1, 1) + " 100"}), app.Take());
  ASSERT_EQ(0, receiver.acceptFile("games", Id(1, 1), 0, 0, 0));
  for (uint64_t offset : {40u, 80u})
    receiver.onChunkReceived("peer", "games", "f", "h", Id(1, 1), "t", 100, offset);
  EXPECT_EQ(80u, receiver.getTransferTaskInfo("peer_4").entries[0].offset);
  receiver.onFileReceived("peer", "games", "f", "h", Id(1, 1), "t", 100, "/tmp/x");
  // A chunk of a file that completed changes nothing and calls nothing.
  receiver.onChunkReceived("peer", "games", "f", "h", Id(1, 1), "t", 100, 90);
  receiver.onFileFailed("peer", "games", "f", "h", Id(1, 1), 5005);
  EXPECT_EQ((Strings{"onChunkReceived " + Id(1, 1) + " 40", "onChunkReceived " + Id(1, 1) + " 80",
                     "onFileReceived " + Id(1, 1) + " /tmp/x"}),
            app.Take());
}

TEST_F(ReceiverTest, AFailureCancelsTheRestAndTheTaskEndsWithIt) {
  Offer(1);
  ASSERT_EQ(0, receiver.acceptTask("games", "peer_4", 0, 0, 0));
  Offer(2);
  core.Take();
  receiver.onFileFailed("peer", "games", "f", "h", Id(1), 5005);
  EXPECT_EQ((Strings{"cancel " + Id(2)}), core.Take());
  receiver.onFileFailed("peer", "games", "f", "h", Id(2), 5012);
  EXPECT_EQ((Strings{"onMultiFileNotified peer f1 peer_4 3 300", "onMultiFileFailed peer_4 1 5005",
                     "onMultiFileFailed peer_4 2 5012", "onMultiFileFinished peer_4 5005"}),
            app.Take());
}

}  // namespace
}  // namespace lattix_test
