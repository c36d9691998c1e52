// The address watch in a network namespace of the test's own, started from a thread inside it,
// with the addresses changed by iproute2.
#include "app/shell/watch/AddrChangeNotifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/DebugOutput.h"
#include "tests/support/NetNamespacePair.h"
#include "tests/support/RunProgram.h"

namespace {

using namespace std::chrono_literals;

// Counts the calls; can hold the first one until the test lets it go.
class CountingOwner : public AddrChangeNotifier {
 public:
  explicit CountingOwner(bool stopsItself = true) : _stopsItself(stopsItself) {}
  ~CountingOwner() override {
    if (_stopsItself) SetNotifier(FALSE);
  }

  void NotifyIpAddrChange(CString) override {
    std::unique_lock<std::mutex> lock(_lock);
    ++_calls;
    _changed.notify_all();
    if (_holdFirst && _calls == 1) _changed.wait(lock, [this] { return _released; });
  }

  // Waits until at least n calls came or the time is up; answers how many came.
  int WaitForCalls(int n, std::chrono::milliseconds within) {
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait_for(lock, within, [&] { return _calls >= n; });
    return _calls;
  }
  void HoldFirst() { _holdFirst = true; }
  void Release() {
    std::lock_guard<std::mutex> lock(_lock);
    _released = true;
    _changed.notify_all();
  }

 private:
  const bool _stopsItself;
  std::mutex _lock;
  std::condition_variable _changed;
  int _calls = 0;
  bool _holdFirst = false;
  bool _released = false;
};

class AddrChangeNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    if (!_pair.Make(whyNot)) GTEST_SKIP() << whyNot;
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> lock(_linesLock);
      _lines.push_back(line);
    });
  }
  void TearDown() override { win::test::SetDebugOutputSink({}); }

  // Starts the watch from a thread inside the namespace and waits until it listens.
  void Start(AddrChangeNotifier& owner) {
    ASSERT_TRUE(_pair.RunOnPcSide([&] { owner.SetNotifier(TRUE); }));
    ASSERT_TRUE(win::net::test::WaitForRunningAddrChangeRequests(1, 2000)) << "the watch never listened";
  }

  void Address(const char* verb, const std::string& address) {
    ASSERT_EQ(0,
              kelda_test::Run({"ip", "-n", _pair.PcNamespace(), "addr", verb, address + "/32", "dev", "lo"})
                  .exitCode)
        << verb << " " << address;
  }

  bool Logged(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(_linesLock);
    for (const std::wstring& line : _lines)
      if (line.find(text) != std::wstring::npos) return true;
    return false;
  }

  kelda_test::NetNamespacePair _pair;
  std::mutex _linesLock;
  std::vector<std::wstring> _lines;
};

// A settled watch sees no further change within this time.
constexpr auto kQuiet = 500ms;

TEST_F(AddrChangeNotifierTest, EachAddressChangeIsReportedOnce) {
  CountingOwner owner;
  Start(owner);
  Address("add", "10.99.0.1");
  ASSERT_EQ(1, owner.WaitForCalls(1, 2s));
  Address("add", "10.99.0.2");
  ASSERT_EQ(2, owner.WaitForCalls(2, 2s));
  Address("del", "10.99.0.1");
  ASSERT_EQ(3, owner.WaitForCalls(3, 2s));
  EXPECT_EQ(3, owner.WaitForCalls(4, kQuiet));
  EXPECT_TRUE(Logged(L"Notifying address change"));
}

// Changes that come while the owner is busy with the last one are reported by one more call.
TEST_F(AddrChangeNotifierTest, ChangesDuringAHeldCallGiveOneMoreCall) {
  CountingOwner owner;
  owner.HoldFirst();
  Start(owner);
  Address("add", "10.99.0.1");
  ASSERT_EQ(1, owner.WaitForCalls(1, 2s));
  Address("add", "10.99.0.2");
  Address("add", "10.99.0.3");
  owner.Release();
  ASSERT_EQ(2, owner.WaitForCalls(2, 2s));
  EXPECT_EQ(2, owner.WaitForCalls(3, kQuiet));
}

TEST_F(AddrChangeNotifierTest, AStopWhileWaitingEndsTheThreadWithoutACall) {
  CountingOwner owner;
  Start(owner);
  auto stopped = std::async(std::launch::async, [&] { owner.SetNotifier(FALSE); });
  ASSERT_EQ(std::future_status::ready, stopped.wait_for(1s)) << "the watch thread did not end";
  EXPECT_EQ(size_t(0), win::net::test::RunningAddrChangeRequests());
  Address("add", "10.99.0.1");
  EXPECT_EQ(0, owner.WaitForCalls(1, kQuiet));
  EXPECT_TRUE(Logged(L"GetOverlapped result failed 995"));
}

TEST_F(AddrChangeNotifierTest, DestroyingAWatchingOwnerStopsTheWatch) {
  auto owner = std::make_unique<CountingOwner>(false);
  Start(*owner);
  auto destroyed = std::async(std::launch::async, [&] { owner.reset(); });
  ASSERT_EQ(std::future_status::ready, destroyed.wait_for(1s));
  EXPECT_EQ(size_t(0), win::net::test::RunningAddrChangeRequests());
  EXPECT_TRUE(Logged(L"Thread End"));
}

}  // namespace
