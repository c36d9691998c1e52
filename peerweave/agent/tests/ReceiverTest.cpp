// The event queue and its worker, delivering to a recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "peerweave/agent/MeshMessageReceiver.h"
#include "peerweave/agent/MeshMessaging.h"
#include "peerweave/agent/tests/Recorder.h"

namespace lattix {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<MeshMessage> Event(int kind, const std::string& node = "", const std::string& channel = "",
                                   int reason = 0) {
  auto e = std::make_unique<MeshMessage>();
  e->kind = kind;
  e->nodeName = node;
  e->channel = channel;
  e->reason = reason;
  return e;
}

TEST(ReceiverTest, EventsArriveInPushOrderOnOneWorkerThread) {
  Recorder recorder;
  MeshMessageReceiver receiver(&recorder);
  std::thread producer([&] {
    for (int i = 0; i < 50; ++i) {
      auto e = Event(EVENT_FILE_CHUNK_RECEIVED);
      e->exchangeId = "x";
      e->offset = uint64_t(i);
      receiver.push(std::move(e));
    }
  });
  producer.join();
  ASSERT_TRUE(recorder.WaitFor("chunk x 49"));
  const std::vector<std::string> lines = recorder.Lines();
  ASSERT_EQ(50u, lines.size());
  for (int i = 0; i < 50; ++i) EXPECT_EQ("chunk x " + std::to_string(i), lines[size_t(i)]);
  EXPECT_EQ(1u, recorder.Threads().size());
  EXPECT_FALSE(recorder.Threads().count(std::this_thread::get_id()));
}

TEST(ReceiverTest, AStopDropsWhatWasQueuedAndDeliversOneCoreStopped) {
  Recorder recorder;
  MeshMessageReceiver receiver(&recorder);
  // The worker is held inside a delivery while the queue fills.
  recorder.Hold();
  receiver.push(Event(EVENT_NODE_JOINED, "first", "games"));
  ASSERT_TRUE(recorder.WaitHeld());
  for (int i = 0; i < 5; ++i) receiver.push(Event(EVENT_NODE_JOINED, "late", "games"));
  receiver.push(Event(EVENT_CORE_STOPPED));
  receiver.push(Event(EVENT_CORE_STOPPED));  // the messaging layer raises one too
  receiver.push(Event(EVENT_NODE_JOINED, "after", "games"));
  receiver.stopThread();
  recorder.Release();
  ASSERT_TRUE(recorder.WaitFor("event  5 Lattix 0"));
  EXPECT_EQ((std::vector<std::string>{"joined first 3 games ", "event  5 Lattix 0"}), recorder.Lines());
  // The worker ended with the stop; started again, it takes events again.
  receiver.start();
  receiver.push(Event(EVENT_NODE_JOINED, "again", "games"));
  EXPECT_TRUE(recorder.WaitFor("joined again 3 games "));
}

TEST(ReceiverTest, PublicChannelNoticesAndDeliveriesByKind) {
  Recorder recorder;
  MeshMessageReceiver receiver(&recorder);
  receiver.push(Event(EVENT_NODE_JOINED, "A", "Lattix"));
  receiver.push(Event(EVENT_NODE_JOINED, "B", "Lattix"));
  receiver.push(Event(EVENT_NODE_PARTED, "A", "Lattix", 7001));
  receiver.push(Event(EVENT_NODE_PARTED, "B", "Lattix", 7001));
  receiver.push(Event(EVENT_NODE_PARTED, "C", "Lattix", 7002));  // the count goes below 0: no notice
  for (int reason : {7002, 7004, 7005}) {
    auto e = Event(EVENT_NODE_DISAPPEARED, "D", "", reason);
    e->address = "10.0.0.4";
    e->port = 50000;
    receiver.push(std::move(e));
  }
  receiver.push(Event(EVENT_NODE_APPEARED, "E"));
  receiver.push(Event(EVENT_ACTIVE_IFACE));
  receiver.push(Event(EVENT_CORE_START_FAILURE, "", "", 1001));
  receiver.push(Event(EVENT_NODE_JOINED, "F", "games"));  // queued, but the worker has ended
  ASSERT_TRUE(recorder.WaitFor("service-error 1001"));
  EXPECT_FALSE(receiver.running());
  EXPECT_EQ((std::vector<std::string>{
                "event  1 Lattix 0",
                "joined A 3 Lattix ",
                "joined B 3 Lattix ",
                "event A 4 Lattix 7001",
                "event B 4 Lattix 7001",
                "event  2 Lattix 7001",
                "event C 4 Lattix 7002",
                "discover-error D 10.0.0.4 50000 7004",
                "discover-error D 10.0.0.4 50000 7005",
                "service-error 1001",
            }),
            recorder.Lines());
}

TEST(ReceiverTest, CoreReasonsBecomeAgentReasons) {
  const int agent[] = {7001, 7001, 7002, 7003, 7001, 7001, 7004, 7005, 7002};
  for (int core = 0; core <= 8; ++core) EXPECT_EQ(agent[core], ConvertCoreReason(core)) << core;
  EXPECT_EQ(7001, ConvertCoreReason(42));
}

TEST(ReceiverTest, TheStopEventMovesTheAgentStateUnlessReleased) {
  for (int before : {AGENT_STOPPING, AGENT_RELEASED}) {
    set_agent_state(before);
    Recorder recorder;
    {
      MeshMessageReceiver receiver(&recorder);
      receiver.push(Event(EVENT_CORE_STOPPED));
      ASSERT_TRUE(recorder.WaitFor("event  5 Lattix 0"));
    }  // the worker has finished its delivery
    EXPECT_EQ(before == AGENT_RELEASED ? AGENT_RELEASED : AGENT_STOPPED, agent_state());
  }
  set_agent_state(AGENT_NEVER_INITIALISED);
}

}  // namespace
}  // namespace lattix
