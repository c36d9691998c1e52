// The worker thread base: start, stop and end as the derived class behaves, a thread that
// does not stop, and a destructor that outwaits it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CoreTestSupport.h"
#include "platform/sync/Thread.h"
#include "toolkit/core/SThreadBase.h"

namespace {

// What a worker did; kept outside the worker so that it can be read after the worker is gone.
struct Record {
  std::atomic<int> starts{0}, runs{0}, ends{0};
};

enum class RunMode { kUntilStopped, kReturnsAtOnce, kIgnoresStop };

// Counted by Run itself as it returns from ignoring the stop, through no member of the worker:
// the destructor test counts after the worker's own members are gone.
std::atomic<int> gIgnoredStopReturns{0};

class Worker : public SThreadBase {
 public:
  Worker(Record& record, bool startOk, RunMode mode, HANDLE release)
      : SThreadBase(L"TestWorker"), _record(record), _startOk(startOk), _mode(mode), _release(release) {}

  DWORD ExitCode() {
    DWORD code = 0;
    win::GetExitCodeThread(GetThreadHandle(), &code);
    return code;
  }
  bool WaitEnded() { return win::WaitForSingleObject(GetThreadHandle(), 10000) == win::WAIT_OBJECT_0; }

 protected:
  bool OnThreadStart() override {
    ++_record.starts;
    return _startOk;
  }
  DWORD Run() override {
    const int run = ++_record.runs;
    switch (_mode) {
      case RunMode::kUntilStopped:
        win::WaitForSingleObject(GetStopEvent(), INFINITE);
        break;
      case RunMode::kReturnsAtOnce:
        break;
      case RunMode::kIgnoresStop: {
        const HANDLE release = _release;
        win::WaitForSingleObject(release, INFINITE);
        ++gIgnoredStopReturns;
        return 100;
      }
    }
    return DWORD(100 + run);
  }
  void OnThreadEnd() override { ++_record.ends; }
  // Only how the stop ends matters, never how long it took.
  DWORD GetStopTimeout() override { return 20; }

 private:
  Record& _record;
  const bool _startOk;
  const RunMode _mode;
  const HANDLE _release;
};

TEST(SThreadBaseTest, LifecycleFollowsWhatTheThreadDoes) {
  struct Case {
    const char* what;
    bool startOk;
    RunMode mode;
    bool secondStartWhileRunning;  // what Start answers right after the first
    DWORD exitCode;
    int runs, ends;
  } cases[] = {
      {"runs until stopped", true, RunMode::kUntilStopped, false, 101, 1, 1},
      {"returns by itself", true, RunMode::kReturnsAtOnce, false, 101, 1, 1},
      {"refused by OnThreadStart", false, RunMode::kUntilStopped, false, 0xFFFFFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record;
    Worker worker(record, c.startOk, c.mode, nullptr);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.Stop()) << "nothing to stop yet";
    ASSERT_TRUE(worker.Start());
    if (c.mode == RunMode::kUntilStopped && c.startOk) {
      EXPECT_FALSE(worker.Start()) << "one thread at a time";
      EXPECT_TRUE(worker.IsRunning());
    } else {
      ASSERT_TRUE(worker.WaitEnded());
      EXPECT_FALSE(worker.IsRunning());
    }
    core_test::LogLines log;
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(log.Has(L"TestWorker"));
    EXPECT_EQ(1, record.starts.load());
    EXPECT_EQ(c.runs, record.runs.load());
    EXPECT_EQ(c.ends, record.ends.load());
    EXPECT_EQ(c.exitCode, worker.ExitCode());

    // An ended worker starts again.
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(2, record.starts.load());
  }
}

TEST(SThreadBaseTest, ThreadThatIgnoresStopIsReportedAndLeftRunning) {
  Record record;
  HANDLE release = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    Worker worker(record, true, RunMode::kIgnoresStop, release);
    ASSERT_TRUE(worker.Start());
    core_test::LogLines log;
    EXPECT_FALSE(worker.Stop());
    EXPECT_TRUE(log.Has(L"[SThreadBase::Stop-"));
    EXPECT_TRUE(log.Has(L"TestWorker"));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(win::STILL_ACTIVE, worker.ExitCode());
    EXPECT_FALSE(worker.Start()) << "still the same thread";

    win::SetEvent(release);
    ASSERT_TRUE(worker.WaitEnded());
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(100u, worker.ExitCode());
  }
  EXPECT_EQ(1, record.ends.load());
  win::CloseHandle(release);
}

TEST(SThreadBaseTest, DestructorWaitsForAThreadThatDidNotStop) {
  Record record;
  HANDLE release = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  core_test::LogLines log;
  // Lets the thread go only once the destructor's own stop has given up on it.
  std::thread releaser([&] {
    EXPECT_TRUE(log.Wait(L"TestWorker"));
    win::SetEvent(release);
  });
  const int returnsBefore = gIgnoredStopReturns.load();
  auto worker = std::make_unique<Worker>(record, true, RunMode::kIgnoresStop, release);
  EXPECT_TRUE(worker->Start());
  // Run must have begun: a thread that has not reached it yet would find the worker's own
  // part gone, which is why a derived class stops its thread in its own destructor.
  EXPECT_TRUE(core_test::SpinUntil([&] { return record.runs.load() == 1; }));
  worker.reset();
  // The destructor returned only after Run had.
  EXPECT_EQ(returnsBefore + 1, gIgnoredStopReturns.load());
  releaser.join();
  win::CloseHandle(release);
}

}  // namespace
