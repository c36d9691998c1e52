// The send looper on a socket pair: order and framing of the tasks, one wake-up for many, a
// queue dropped by a restart, a slow reader that still gets every byte, the queue's limit.
#include "app/link/SendThreadLooper.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/link/tests/SocketTestSupport.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"

namespace {

using link_test::Hex;
using win::base::UniqueFd;

// Frames a request as "Q<id>:" and a response as "R<id>:" before the bytes; the first call can
// be held, so that tasks pile up behind it.
class Maker : public IPacketMaker {
 public:
  std::atomic<bool> hold{false};
  std::atomic<int> calls{0};
  std::vector<char> MakePacket(int requestId, const void* data, int64_t length, bool isRequest) override {
    ++calls;
    while (hold) std::this_thread::yield();
    std::string p = (isRequest ? "Q" : "R") + std::to_string(requestId) + ":";
    p.append(static_cast<const char*>(data), size_t(length));
    return {p.begin(), p.end()};
  }
};

struct Pair {
  UniqueFd pc, phone;
  Pair() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
      pc.reset(sv[0]);
      phone.reset(sv[1]);
    }
  }
  std::string Read(size_t n) {
    std::string out(n, '\0');
    out.resize(win::base::ReadAll(phone.get(), out.data(), n));
    return out;
  }
};

TEST(SendThreadLooperTest, TasksLeaveInOrderFramedByKindAfterOneWakeUp) {
  Pair p;
  Maker maker;
  SendThreadLooper looper(42, &maker);
  looper.start(p.pc.get());
  ASSERT_TRUE(looper.isRunning());
  // The first task holds the thread inside the packet maker while ten more come in.
  maker.hold = true;
  const int first = looper.submitTask(SendTask::Copy(SEND_TASK_REQUEST, 9, "a", 1));
  while (maker.calls == 0) std::this_thread::yield();
  std::string expected = "Q9:a";
  int last = first;
  for (int i = 0; i < 10; ++i) {
    const int kind = i % 3;
    const std::string body = "t" + std::to_string(i);
    const int id = looper.submitTask(SendTask::Copy(kind, 100 + i, body.data(), int64_t(body.size())));
    EXPECT_EQ(id, last + 1);
    last = id;
    expected += kind == SEND_TASK_RAW
                    ? body
                    : (kind == SEND_TASK_REQUEST ? "Q" : "R") + std::to_string(100 + i) + ":" + body;
  }
  maker.hold = false;
  EXPECT_EQ(p.Read(expected.size()), expected);
  looper.stop();
  EXPECT_FALSE(looper.isRunning());
}

TEST(SendThreadLooperTest, StopKeepsTheQueueAndStartDropsIt) {
  Pair p;
  SendThreadLooper looper(1, nullptr);
  looper.start(p.pc.get());
  looper.stop();
  looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, "old", 3));
  // A request without a packet maker is dropped by the send thread, not sent raw.
  Pair fresh;
  looper.start(fresh.pc.get());
  looper.submitTask(SendTask::Copy(SEND_TASK_REQUEST, 1, "dropped", 7));
  looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, "new", 3));
  EXPECT_EQ(fresh.Read(3), "new");
  looper.stop();
  p.pc.reset();
  EXPECT_EQ(p.Read(3), "");
}

TEST(SendThreadLooperTest, ASlowReaderGetsEveryByte) {
  Pair p;
  int small = 4096;
  ::setsockopt(p.pc.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  SendThreadLooper looper(1, nullptr);
  looper.start(p.pc.get());
  std::string big(2 * 1024 * 1024 + 3, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 + 1);
  looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, big.data(), int64_t(big.size())));
  looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, "end", 3));
  std::string got;
  char buffer[1000];
  while (got.size() < big.size() + 3) {
    const ssize_t n = ::read(p.phone.get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, size_t(n));
  }
  EXPECT_TRUE(got == big + "end");
}

TEST(SendThreadLooperTest, TheQueueIsCappedAndASendErrorEndsTheThread) {
  SendThreadLooper looper(1, nullptr);
  // Not started: tasks only queue.
  const std::string chunk(16 << 20, 'q');
  for (int i = 0; i < 4; ++i)
    EXPECT_GT(looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, chunk.data(), int64_t(chunk.size()))), 0);
  EXPECT_EQ(looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, "x", 1)), SendThreadLooper::kQueueFull);
  looper.cancelTasks();
  EXPECT_GT(looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, "x", 1)), 0);

  EXPECT_EQ(looper.send_packet("x", 1), -1);  // no socket yet
  Pair p;
  p.phone.reset();
  looper.start(p.pc.get());
  looper.submitTask(SendTask::Copy(SEND_TASK_RAW, 0, "y", 1));
  for (int i = 0; i < 2000 && looper.isRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(looper.isRunning());
}

}  // namespace
