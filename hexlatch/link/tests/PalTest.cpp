// The small shared classes: the re-entrant named lock, the one-slot signal, the work timer and
// the packet parser.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "LinkTestSupport.h"
#include "packet/PacketParser.h"
#include "pal/PalMutex.h"
#include "pal/PalSemaphore.h"
#include "pal/WorkTimer.h"

namespace {

using namespace MorvaneKeldaNamespace;
using namespace std::chrono_literals;

// Another thread that takes the lock once.
class OtherThread {
 public:
  explicit OtherThread(PalMutex& mutex)
      : _thread([&mutex, this] {
          mutex.lock();
          _took = true;
          mutex.unlock();
        }) {}
  ~OtherThread() { _thread.join(); }
  // Whether it took the lock within a short time.
  bool took(std::chrono::milliseconds within = 300ms) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!_took && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return _took;
  }

 private:
  std::atomic<bool> _took{false};
  std::thread _thread;
};

TEST(PalMutexTest, TheHolderTakesItAgainAndFreesItAfterAsManyUnlocks) {
  PalMutex mutex("FrameworkMutex");
  mutex.lock();
  mutex.lock();  // a second lock by the holder does not block
  EXPECT_TRUE(mutex.heldByCaller());
  OtherThread other(mutex);
  mutex.unlock();
  EXPECT_TRUE(mutex.heldByCaller()) << "one unlock of two locks keeps it";
  EXPECT_FALSE(other.took());
  mutex.unlock();
  EXPECT_FALSE(mutex.heldByCaller());
  EXPECT_TRUE(other.took(10s));
}

TEST(PalMutexTest, AnUnlockByAnotherThreadChangesNothing) {
  PalMutex mutex("FileSocketMutex");
  mutex.lock();
  std::thread([&] { mutex.unlock(); }).join();
  EXPECT_TRUE(mutex.heldByCaller());
  OtherThread other(mutex);
  EXPECT_FALSE(other.took());
  mutex.unlock();
  EXPECT_TRUE(other.took(10s));
}

TEST(PalSemaphoreTest, SignalsWithoutAPreparedWaiterDoNotPileUp) {
  struct Case {
    const char* name;
    int signalsBefore;  // before prepareWait
    bool prepare;
    int signalsAfter;   // between prepareWait and the waits
    int releasedWaits;  // of two waits, how many end signalled
  };
  const Case cases[] = {
      {"two signals, nobody prepared: none kept", 2, false, 0, 0},
      {"signals before prepareWait are not kept", 2, true, 0, 0},
      {"prepareWait, a signal, wait", 0, true, 1, 1},
      {"prepareWait, two signals: released once", 0, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_test::FastForwardClock clock;
    PalSemaphore semaphore(0, clock);
    for (int i = 0; i < c.signalsBefore; ++i) semaphore.signal();
    if (c.prepare) semaphore.prepareWait();
    for (int i = 0; i < c.signalsAfter; ++i) semaphore.signal();
    int released = 0;
    for (int i = 0; i < 2; ++i) released += semaphore.wait(1000) ? 1 : 0;
    EXPECT_EQ(released, c.releasedWaits);
  }
}

class CountingListener : public IWorkTimerTickListener {
 public:
  void onTick(int timerId) override {
    lastId = timerId;
    ++ticks;
  }
  std::atomic<int> ticks{0};
  std::atomic<int> lastId{-1};
};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WorkTimerTest, TicksOncePerPeriodWithItsId) {
  link_test::ManualClock clock;
  CountingListener listener;
  WorkTimer timer(1, 1, &listener, clock);
  timer.start();
  ASSERT_TRUE(clock.waitForWaiter());
  clock.advance(999);
  EXPECT_EQ(listener.ticks, 0);
  clock.advance(1);
  ASSERT_TRUE(eventually([&] { return listener.ticks == 1; }));
  EXPECT_EQ(listener.lastId, 1);
  ASSERT_TRUE(clock.waitForWaiter());
  clock.advance(1000);
  ASSERT_TRUE(eventually([&] { return listener.ticks == 2; }));
}

TEST(WorkTimerTest, StoppedInTheMiddleOfAPeriodItEndsWithoutALastTick) {
  link_test::ManualClock clock;
  CountingListener listener;
  WorkTimer timer(0, 1, &listener, clock);
  timer.start();
  ASSERT_TRUE(timer.isRunning());
  ASSERT_TRUE(clock.waitForWaiter());
  clock.advance(500);
  timer.stop();
  // The stop ends the thread without any more time passing.
  ASSERT_TRUE(eventually([&] { return !timer.isRunning(); }));
  clock.advance(5000);
  EXPECT_EQ(listener.ticks, 0);
}

TEST(PacketParserTest, ReadsTheHeader) {
  struct Case {
    std::vector<uint8_t> bytes;
    int version, type, total, payload;
  };
  const Case cases[] = {
      {{0x03, 0x04, 0x00, 0x05, 0x00}, 3, 4, 5, 1},
      // The total counts from the header; the payload is what the packet holds of it.
      {std::vector<uint8_t>(256, 0), 0, 0, 0, 0},
      {{0xFF, 0x80, 0x00, 0x04}, -1, -128, 4, 0},
  };
  for (const Case& c : cases) {
    PacketParser parser(c.bytes);
    EXPECT_EQ(parser.version(), c.version);
    EXPECT_EQ(parser.type(), c.type);
    EXPECT_EQ(parser.totalLength(), c.total);
    EXPECT_EQ(parser.payloadLength(), c.payload);
  }
  std::vector<uint8_t> big(256, 0xAB);
  big[0] = 3;
  big[1] = 30;
  big[2] = 0x01;
  big[3] = 0x00;
  PacketParser parser(big);
  EXPECT_EQ(parser.totalLength(), 256);
  EXPECT_EQ(parser.payloadLength(), 252);
  EXPECT_EQ(parser.payload()[0], 0xAB);
}

}  // namespace
