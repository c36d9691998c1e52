// Prints the share of one core that the UI loop takes while it idles for 3 s, with its
// queue wait and with the 1 ms sleep the loop once used, measured in the same run; then the
// latency from a worker's PostInvoke to the receiver on the UI thread (p50, p99 of 2,000
// records at random gaps of 0 to 2 ms) for both.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/sync/Clock.h"
#include "platform/win/Queue.h"
#include "toolkit/core/SDispatcher.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecords = 2000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

class Stamped : public SInvokeArgument {
 public:
  explicit Stamped(int64_t at) : SInvokeArgument(1), sent(at) {}
  int64_t sent;
};

class Receiver : public IDispatcherInvokeDelegate {
 public:
  void Dispatcher_Invoked(SInvokeArgument* record) override {
    latencies.push_back(NowNs() - static_cast<Stamped*>(record)->sent);
  }
  std::vector<int64_t> latencies;
};

struct Figures {
  double corePercent;
  uint64_t wakeUps;
  double p50, p99;  // microseconds
};

Figures Measure(SDispatcher::IdleWait wait, const std::vector<int>& gaps) {
  SDispatcher dispatcher;
  dispatcher.SetIdleWait(wait);
  Receiver receiver;
  std::atomic<DWORD> ui{0};
  std::atomic<double> cpu{0};
  std::thread loop([&] {
    win::MSG msg;
    win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_NOREMOVE);
    const double start = ThreadCpuSeconds();
    ui = win::GetCurrentThreadId();
    dispatcher.PushFrame(nullptr);
    cpu = ThreadCpuSeconds() - start;
  });
  while (!ui.load() || dispatcher.GetIdleWaits() == 0) std::this_thread::yield();
  Figures f{};
  const uint64_t waitsBefore = dispatcher.GetIdleWaits();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  f.wakeUps = dispatcher.GetIdleWaits() - waitsBefore;
  // The share of a core over the idle stretch: the loop's CPU so far, read on its thread.
  struct CpuProbe : IDispatcherInvokeDelegate {
    std::atomic<double> seconds{-1};
    void Dispatcher_Invoked(SInvokeArgument*) override { seconds = ThreadCpuSeconds(); }
  } probe;
  dispatcher.PostInvoke(std::make_unique<SInvokeArgument>(2), &probe);
  while (probe.seconds.load() < 0) std::this_thread::yield();
  f.corePercent = probe.seconds.load() * 100.0 / 3.0;

  for (int gap : gaps) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap));
    dispatcher.PostInvoke(std::make_unique<Stamped>(NowNs()), &receiver);
  }
  struct Done : IDispatcherInvokeDelegate {
    void Dispatcher_Invoked(SInvokeArgument*) override { win::PostQuitMessage(0); }
  } done;
  dispatcher.PostInvoke(std::make_unique<SInvokeArgument>(3), &done);
  loop.join();
  std::vector<int64_t> ns = receiver.latencies;
  std::sort(ns.begin(), ns.end());
  auto at = [&](double q) { return ns.empty() ? 0.0 : double(ns[size_t(q * double(ns.size() - 1))]) / 1000.0; };
  f.p50 = at(0.50);
  f.p99 = at(0.99);
  return f;
}

}  // namespace

int main() {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> us(0, 2000);
  std::vector<int> gaps(kRecords);
  for (int& g : gaps) g = us(random);

  const Figures queue = Measure(SDispatcher::IdleWait::kQueue, gaps);
  const Figures sleep = Measure(SDispatcher::IdleWait::kSleepOneMs, gaps);
  std::printf("UI loop idle for 3 s, share of one core:\n");
  std::printf("  queue wait  %7.3f %%  (%llu wake-ups)\n", queue.corePercent, (unsigned long long)queue.wakeUps);
  std::printf("  Sleep(1)    %7.3f %%  (%llu wake-ups)\n", sleep.corePercent, (unsigned long long)sleep.wakeUps);
  std::printf("  ratio       %7.3f  (goal: under 1 %% and at most 0.1 x Sleep(1))\n",
              sleep.corePercent > 0 ? queue.corePercent / sleep.corePercent : 0.0);
  std::printf("worker record to the UI thread, %d records, microseconds:\n", kRecords);
  std::printf("  queue wait  p50 %8.1f  p99 %8.1f  (goal: p99 under 2000)\n", queue.p50, queue.p99);
  std::printf("  Sleep(1)    p50 %8.1f  p99 %8.1f\n", sleep.p50, sleep.p99);
  return 0;
}
