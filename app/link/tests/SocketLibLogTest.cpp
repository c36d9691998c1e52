// The socket library's log: the line it writes at each level, and the dispatcher that hands the
// lines of many threads to the last initialised socket's owner.
#include "app/link/SocketLibLog.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/link/MorvaneKeldaMainSocket.h"
#include "app/link/tests/SocketTestSupport.h"

namespace {

using namespace link_test;

TEST(SocketLibLogTest, LinesAreMaskedBelowLevelOneAndMarkedFromTwo) {
  struct Case {
    bool privateLog;
    int level;
    std::string expected;
  } cases[] = {
      {false, 0, "[MorvaneKelda] [A::B:12]\t###### Privacy protection ######"},
      {true, 0, "[MorvaneKelda] [A::B:12]\tsecret 7\r\n"},
      {false, 1, "[MorvaneKelda] [A::B:12]\tsecret 7\r\n"},
      {false, 2, "[MorvaneKelda] [A::B:12]\t<<ERROR>>\tsecret 7\r\n"},
      {false, 5, "[MorvaneKelda] [A::B:12]\t<<ERROR>>\tsecret 7\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SocketLibLogLine(c.privateLog, c.level, "A::B", 12, "secret 7"), c.expected)
        << c.level << " " << c.privateLog;
  // The line with its zero fits 5120 bytes; what is longer is cut.
  const std::string cut = SocketLibLogLine(false, 1, "A::B", 12, std::string(6000, 'x'));
  EXPECT_EQ(cut.size(), 5119u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "xxx");
}

std::vector<std::string> ThreadLines(const std::vector<std::string>& logs) {
  std::vector<std::string> out;
  for (const std::string& line : logs)
    if (line.find("thread ") != std::string::npos) out.push_back(line);
  return out;
}
std::vector<std::string> ThreadLines(RecordingOwner& owner) { return ThreadLines(owner.Logs()); }

TEST(SocketLibLogTest, LinesOfTwoThreadsArriveWholeAndInOrderUntilDestroy) {
  RecordingOwner owner;
  MorvaneKeldaMainSocket socket;
  socket.SetListener(&owner);
  ASSERT_EQ(socket.Initialize(15000, 0), 0);
  EXPECT_TRUE(socket_log::IsLogListenerSet());
  constexpr int kLines = 300;
  auto writer = [](int thread) {
    for (int i = 0; i < kLines; ++i) SocketLibLog(1, "Test::Writer", thread, "thread %d line %d", thread, i);
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  owner.WaitForLogs(
      [](const std::vector<std::string>& logs) { return ThreadLines(logs).size() >= 2 * kLines; });
  const std::vector<std::string> lines = ThreadLines(owner);
  ASSERT_EQ(lines.size(), size_t(2 * kLines));
  int next[3] = {0, 0, 0};
  for (const std::string& line : lines) {
    int thread = 0, n = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[MorvaneKelda] [Test::Writer:%*d]\tthread %d line %d", &thread, &n),
              2)
        << line;
    ASSERT_TRUE(thread == 1 || thread == 2);
    EXPECT_EQ(line, "[MorvaneKelda] [Test::Writer:" + std::to_string(thread) + "]\tthread " +
                        std::to_string(thread) + " line " + std::to_string(n) + "\r\n");
    EXPECT_EQ(n, next[thread]++);
  }

  EXPECT_EQ(socket.Destroy(), 0);
  EXPECT_FALSE(socket_log::IsLogListenerSet());
  SocketLibLog(1, "Test::Writer", 3, "thread 3 after destroy");
  EXPECT_EQ(ThreadLines(owner).size(), size_t(2 * kLines));
}

TEST(SocketLibLogTest, DestroyOfAnEarlierSocketLeavesTheLaterListener) {
  RecordingOwner first, second;
  MorvaneKeldaMainSocket a, b;
  a.SetListener(&first);
  b.SetListener(&second);
  ASSERT_EQ(a.Initialize(15000, 0), 0);
  ASSERT_EQ(b.Initialize(15001, 0), 0);
  ASSERT_EQ(a.Destroy(), 0);
  SocketLibLog(1, "Test::Writer", 1, "thread 1 for the later socket");
  second.WaitForLogs([](const std::vector<std::string>& logs) { return !ThreadLines(logs).empty(); });
  ASSERT_EQ(ThreadLines(second).size(), 1u);
  EXPECT_TRUE(ThreadLines(first).empty());
  ASSERT_EQ(b.Destroy(), 0);
  EXPECT_FALSE(socket_log::IsLogListenerSet());
}

}  // namespace
