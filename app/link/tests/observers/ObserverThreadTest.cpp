// Events posted from several worker threads while the UI loop runs: every registered delegate
// hears every event, in registration order, on the UI thread, with its values, and each
// worker's events arrive in the order it posted them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ObserverTestSupport.h"
#include "platform/win/Queue.h"

namespace {

using namespace observer_test;

// Ends the loop once the record it is sent arrives: it is posted after every worker's last.
class Quitter : public IDispatcherInvokeDelegate {
 public:
  void Dispatcher_Invoked(SInvokeArgument*) override { win::PostQuitMessage(0); }
};

TEST(ObserverThreadTest, WorkersEventsReachEveryDelegateInOrderOnTheUiThread) {
  constexpr int kWorkers = 4;
  constexpr int kEach = 150;
  SDispatcher dispatcher;
  Observers observers;
  const std::thread::id ui = std::this_thread::get_id();
  std::vector<std::thread::id> callers;
  for (Recorder* r :
       std::vector<Recorder*>{&observers.connectionA, &observers.connectionB, &observers.remoteA,
                              &observers.remoteB, &observers.pssA, &observers.pssB})
    r->then = [&](const std::string&) { callers.push_back(std::this_thread::get_id()); };

  Quitter quitter;
  std::thread coordinator([&] {
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&, w] {
        for (int i = 0; i < kEach; ++i) {
          const int value = w * 1000 + i;
          switch (i % 3) {
            case 0:
              observers.connection.SetPssConnectionFailedEvent(value);
              break;
            case 1:
              observers.remote.SetNewRemoteNotiItemAddedEvent(value);
              break;
            default: {
              auto record = std::make_unique<SPssEventInvokeArgument>(SPssEventObserver::IDC_DRAG_START);
              record->osVersion = value;
              observers.pss.PostEvent(std::move(record));
            }
          }
        }
      });
    for (std::thread& t : workers) t.join();
    dispatcher.PostInvoke(std::make_unique<SInvokeArgument>(1), &quitter);
  });

  // Nothing hangs on a broken loop: after 30 s it is told to end.
  std::mutex lock;
  std::condition_variable finished;
  bool over = false;
  const DWORD uiThread = win::GetCurrentThreadId();
  std::thread guard([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (!finished.wait_for(hold, std::chrono::seconds(30), [&] { return over; }))
      win::PostThreadMessageW(uiThread, win::WM_QUIT, 0, 0);
  });
  EXPECT_EQ(0, dispatcher.PushFrame(nullptr));
  {
    std::lock_guard<std::mutex> hold(lock);
    over = true;
  }
  finished.notify_all();
  guard.join();
  coordinator.join();

  const auto& calls = observers.calls;
  ASSERT_EQ(size_t(2 * kWorkers * kEach), calls.size());
  for (const std::thread::id& caller : callers)
    ASSERT_EQ(ui, caller) << "a delegate was called off the UI thread";
  std::map<int, int> next;  // per worker, the value expected next
  for (size_t i = 0; i < calls.size(); i += 2) {
    ASSERT_EQ("a", calls[i].substr(0, 1)) << calls[i];
    ASSERT_EQ("b" + calls[i].substr(1), calls[i + 1]) << "b hears the same event right after a";
    const int value = std::stoi(calls[i].substr(calls[i].rfind(' ') + 1));
    const int worker = value / 1000, index = value % 1000;
    ASSERT_EQ(next[worker], index) << "worker " << worker << " out of order at " << calls[i];
    const char* expected[] = {"OnPssConnectionFailedEvent", "OnNewRemoteNotiItemAddedEvent",
                              "OnIdcDragStartEvent"};
    ASSERT_NE(std::string::npos, calls[i].find(expected[index % 3])) << calls[i];
    next[worker] = index + 1;
  }
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(kEach, next[w]);
}

}  // namespace
