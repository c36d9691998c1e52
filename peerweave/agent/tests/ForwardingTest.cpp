// Events through the forwarding objects to the functions of a registered table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peerweave/agent/LattixCallbacks.h"
#include "peerweave/agent/LattixRecords.h"
#include "peerweave/core/CoreLog.h"

namespace {

std::vector<std::string> gLog;
std::vector<std::string> gCalls;

void Record(const char* line) { gLog.push_back(line); }
bool Logged(const std::string& text) {
  for (const std::string& l : gLog)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

std::string Text(const char* t) { return t ? t : "(null)"; }

void OnJoin(LattixHeader* h) {
  gCalls.push_back("join " + Text(LattixHeaderGetNodeName(h)) + " " + Text(LattixHeaderGetChannel(h)));
}
void OnListening(const char* name) { gCalls.push_back("listening " + Text(name)); }
void OnData(LattixHeader* h, LattixPayload* p) {
  std::string call = "data " + Text(LattixHeaderGetType(h));
  for (LattixData* d = LattixPayloadFirst(p); d; d = LattixPayloadNext(p))
    call += " " + std::to_string(LattixDataGetSize(d)) + ":" +
            std::string(static_cast<const char*>(LattixDataGetContents(d)), size_t(LattixDataGetSize(d)));
  gCalls.push_back(call);
}
void OnFailed(LattixHeader* h, LattixTransferInfo* t) {
  gCalls.push_back(
      "failed " + Text(LattixHeaderGetType(h)) + " " + std::to_string(LattixTransferInfoGetFileSize(t)) +
      " " + std::to_string(LattixTransferInfoGetReason(t)) + " " + Text(LattixTransferInfoGetTaskId(t)) +
      " " + std::to_string(LattixTransferInfoGetIndex(t)));
}
void OnReceived(LattixHeader* h, LattixTransferInfo* t) {
  gCalls.push_back("received " + Text(LattixHeaderGetType(h)) + " " + Text(LattixTransferInfoGetFilename(t)) +
                   " " + Text(LattixTransferInfoGetTmpPath(t)) + " " +
                   std::to_string(LattixTransferInfoGetFileSize(t)));
}

class ForwardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    gCalls.clear();
    lattix::core_set_log_function(Record);
    core.context = &context;
    channel.context = &context;
  }
  void TearDown() override {
    lattix::core_set_log_function(nullptr);
    LattixListener* table = context.listener.exchange(nullptr);
    LattixListenerDestroy(&table);
  }
  LattixAgentContext context;
  LattixCallbacks::LattixCoreCallback core;
  LattixCallbacks::LattixChannelCallback channel;
};

TEST_F(ForwardingTest, WithoutATableOrItsFunctionEventsAreLoggedAndDropped) {
  core.onCoreListening("AAAA");
  channel.onLeaveEvent("BBBB", "games", 7001);
  EXPECT_TRUE(Logged("[onCoreListeningCB] Can't find listener"));
  EXPECT_TRUE(Logged("[onLeaveEventCB] Can't find listener"));

  LattixListener* table = LattixListenerInit();
  LattixListenerSetOnJoinCB(table, OnJoin);
  context.listener = table;
  gLog.clear();
  channel.onLeaveEvent("BBBB", "games", 7001);
  core.onLattixPeers();
  EXPECT_TRUE(Logged("[onLeaveEventCB] Can't find function"));
  EXPECT_TRUE(Logged("[onLattixPeersCB] Can't find function"));
  EXPECT_TRUE(gCalls.empty());
  // The table is read at each event: one registered now counts for the next.
  channel.onJoinedEvent("BBBB", "games");
  EXPECT_EQ((std::vector<std::string>{"join BBBB games"}), gCalls);

  // No context: nothing at all.
  LattixCallbacks::LattixChannelCallback unbound;
  gLog.clear();
  unbound.onJoinedEvent("BBBB", "games");
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(1u, gCalls.size());
}

TEST_F(ForwardingTest, RecordsCarryTheEventsFields) {
  LattixListener* table = LattixListenerInit();
  LattixListenerSetOnListeningCB(table, OnListening);
  LattixListenerSetOnDataReceivedCB(table, OnData);
  LattixListenerSetOnFileFailedCB(table, OnFailed);
  LattixListenerSetOnMultiFileFailedCB(table, OnFailed);
  LattixListenerSetOnFileReceivedCB(table, OnReceived);
  context.listener = table;

  core.onCoreListening("AAAAAAAAAAAAC350");
  channel.onDataReceived("BBBB", "games", "text/plain", {"", "hello", "world!!"});
  channel.onFileFailed("BBBB", "games", "a.txt", "CRC32:1", "ID=x;NO=0001;TOT=0001;XMUL=FALSE;", 5005);
  channel.onMultiFileFailed("BBBB", "games", "b.txt", "BBBB_3", 2, 5012);
  channel.onFileReceived("BBBB", "games", "a.txt", "CRC32:1", "id", "file/x", 300, "/tmp/in/x");
  EXPECT_EQ((std::vector<std::string>{
                "listening AAAAAAAAAAAAC350",
                "data text/plain 1:" + std::string(1, '\0') + " 5:hello 7:world!!",
                "failed (null) 0 5005 (null) 0",
                "failed (null) 0 5012 BBBB_3 2",
                "received file/x a.txt /tmp/in/x 300",
            }),
            gCalls);
}

TEST(TaskRecordTest, TheLibrarysTaskRecordsOwnTheirList) {
  LattixTransferTaskInfo* task = lattix::transfer_task_info_new("SEND", "BBBB", 2, 700);
  ASSERT_TRUE(task);
  for (const char* name : {"a.txt", "b.txt"}) {
    LattixTransferInfo* info = LattixTransferInfoInit();
    LattixTransferInfoSetFilename(info, name);
    ASSERT_TRUE(lattix::transfer_info_list_append(LattixTransferTaskInfoGetList(task), info));
  }
  EXPECT_STREQ("SEND", LattixTransferTaskInfoGetStatusType(task));
  EXPECT_STREQ("BBBB", LattixTransferTaskInfoGetNode(task));
  EXPECT_EQ(2, LattixTransferTaskInfoGetFileCount(task));
  EXPECT_EQ(700, LattixTransferTaskInfoGetFileTotalSize(task));
  LattixTransferInfoList* list = LattixTransferTaskInfoGetList(task);
  EXPECT_EQ(2, LattixTransferInfoListCount(list));
  EXPECT_STREQ("a.txt", LattixTransferInfoGetFilename(LattixTransferInfoListFirst(list)));
  EXPECT_STREQ("b.txt", LattixTransferInfoGetFilename(LattixTransferInfoListNext(list)));
  EXPECT_EQ(nullptr, LattixTransferInfoListNext(list));
  LattixTransferTaskInfoDestroy(task);
}

}  // namespace
