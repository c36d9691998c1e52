// The process's pool, from the first request to its release: one pool however many threads
// ask at once, each observer made once, and after the release no pool, empty lists and
// posts that go nowhere, even from a worker that kept its observer.
//
// The only test that touches the process's pool: it is made and released once per process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ObserverTestSupport.h"
#include "platform/sync/Clock.h"

namespace {

using namespace observer_test;

// Calls fn on eight threads at once and answers what each got.
template <class T, class Fn>
std::vector<T> OnEightThreads(Fn fn) {
  std::vector<T> got(8);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < int(got.size())) std::this_thread::yield();
      got[i] = fn();
    });
  for (std::thread& t : threads) t.join();
  return got;
}

TEST(ObserverPoolTest, OnePoolForTheProcessUntilItIsReleased) {
  SDispatcher dispatcher;
  DebugLines lines;

  const auto pools = OnEightThreads<SObserverPool*>([] { return SObserverPool::GetInstance(); });
  SObserverPool* pool = pools[0];
  ASSERT_NE(nullptr, pool);
  for (SObserverPool* p : pools) EXPECT_EQ(pool, p);
  EXPECT_EQ(1u, lines.Containing(")] ObserverPool is created").size());

  // Each observer is made once, on its first request, with an empty list.
  const auto music = OnEightThreads<SMusicStreamingEventObserver*>(
      [pool] { return pool->GetMusicStreamingEventObserver(); });
  for (SMusicStreamingEventObserver* m : music) EXPECT_EQ(music[0], m);
  SPssEventObserver* pss = pool->GetPssEventObserver();
  EXPECT_EQ(pss, pool->GetPssEventObserver());
  EXPECT_EQ(0, pss->GetDelegateCount());
  SDeviceConnectionEventObserver* connection = pool->GetDeviceConnectionEventObserver();
  EXPECT_EQ(0, connection->GetDelegateCount());
  EXPECT_EQ(0, pool->GetRemoteShareItemEventObserver()->GetDelegateCount());
  EXPECT_EQ(0, pool->GetCallEventObserver()->GetDelegateCount());

  std::vector<std::string> calls;
  PssRecorder window(&calls, "window");
  ConnectionRecorder frame(&calls, "frame");
  pss->AddDelegate(&window);
  connection->AddDelegate(&frame);
  std::thread([&] {
    if (SObserverPool* p = SObserverPool::GetInstance()) p->GetPssEventObserver()->SetTogglePSSEvent();
  }).join();
  dispatcher.RunInvokes();
  EXPECT_EQ((std::vector<std::string>{"window OnTogglePSS"}), calls);

  // A record still queued at the release is delivered to nobody.
  connection->SetSecureConfirmEvent(L"123456", L"Galaxy");
  SObserverPool::ReleaseInstance();
  EXPECT_EQ(nullptr, SObserverPool::GetInstance());
  EXPECT_EQ(nullptr, SObserverPool::GetInstance()) << "a second pool is never made";
  EXPECT_EQ(1u, lines.Containing(")] ObserverPool is created").size());
  EXPECT_EQ(0, pss->GetDelegateCount());
  EXPECT_EQ(0, connection->GetDelegateCount());
  dispatcher.RunInvokes();
  EXPECT_EQ(1u, calls.size());

  // A worker that kept its observer posts into nothing; so does a caller of the kept pool,
  // even for an observer that did not exist before the release.
  liveRecords = 0;
  std::thread([&] {
    pss->PostEvent(std::make_unique<Counted<SPssEventInvokeArgument>>(SPssEventObserver::TOGGLE_PSS));
    connection->SetMainChannelConnectedEvent();
    pool->GetKmsEventObserver()->PostEvent(
        std::make_unique<Counted<SEventInvokeArgument>>(SKmsEventObserver::TOGGLE_KMS));
  }).join();
  EXPECT_EQ(0, liveRecords.load()) << "the records are dropped as they are posted";
  EXPECT_TRUE(pool->GetKmsEventObserver()->IsClosed());
  pss->AddDelegate(&window);
  EXPECT_EQ(0, pss->GetDelegateCount()) << "a closed observer keeps no delegate";
  dispatcher.RunInvokes();
  EXPECT_EQ(1u, calls.size());
  SObserverPool::ReleaseInstance();  // a second release changes nothing
  EXPECT_EQ(nullptr, SObserverPool::GetInstance());
}

}  // namespace
