// Prints the latency from PostThreadMessage on one thread to the return of GetMessage on
// another (p50, p90, p99, max of 10,000 posts at random gaps of 0 to 2 ms), beside a bare
// eventfd write waking poll() between two threads, measured in the same run.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "platform/sync/Clock.h"
#include "platform/win/Queue.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPosts = 10000;
constexpr UINT kStamp = win::WM_USER + 1;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Figures {
  double p50, p90, p99, max;
};

Figures Summarise(std::vector<int64_t> ns) {
  std::sort(ns.begin(), ns.end());
  auto at = [&](double q) { return double(ns[size_t(q * double(ns.size() - 1))]) / 1000.0; };
  return Figures{at(0.50), at(0.90), at(0.99), double(ns.back()) / 1000.0};
}

// The same gaps for both runs, so that both see the same load.
std::vector<int> Gaps() {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> us(0, 2000);
  std::vector<int> gaps(kPosts);
  for (int& g : gaps) g = us(random);
  return gaps;
}

std::vector<int64_t> QueueLatencies(const std::vector<int>& gaps) {
  std::vector<int64_t> latencies;
  latencies.reserve(kPosts);
  std::atomic<DWORD> receiver{0};
  std::thread t([&] {
    win::MSG msg;
    win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_NOREMOVE);
    receiver = win::GetCurrentThreadId();
    while (win::GetMessageW(&msg, nullptr, 0, 0) > 0)
      if (msg.message == kStamp) latencies.push_back(NowNs() - int64_t(msg.lParam));
  });
  while (!receiver.load()) std::this_thread::yield();
  for (int gap : gaps) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap));
    win::PostThreadMessageW(receiver, kStamp, 0, LPARAM(NowNs()));
  }
  win::PostThreadMessageW(receiver, win::WM_QUIT, 0, 0);
  t.join();
  return latencies;
}

std::vector<int64_t> BareLatencies(const std::vector<int>& gaps) {
  std::vector<int64_t> latencies;
  latencies.reserve(kPosts);
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::atomic<int64_t> stamp{0};
  std::atomic<bool> done{false};
  std::thread t([&] {
    pollfd p{fd, POLLIN, 0};
    while (!done.load()) {
      poll(&p, 1, -1);
      uint64_t count;
      if (read(fd, &count, sizeof(count)) == sizeof(count) && !done.load())
        latencies.push_back(NowNs() - stamp.load());
    }
  });
  const uint64_t one = 1;
  for (int gap : gaps) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap));
    stamp = NowNs();
    [[maybe_unused]] ssize_t w = write(fd, &one, sizeof(one));
  }
  done = true;
  [[maybe_unused]] ssize_t w = write(fd, &one, sizeof(one));
  t.join();
  close(fd);
  return latencies;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-40s p50 %8.1f us  p90 %8.1f us  p99 %8.1f us  max %8.1f us\n", what, f.p50, f.p90, f.p99,
              f.max);
}

}  // namespace

int main() {
  const std::vector<int> gaps = Gaps();
  const Figures queue = Summarise(QueueLatencies(gaps));
  const Figures bare = Summarise(BareLatencies(gaps));
  Print("PostThreadMessage -> GetMessage", queue);
  Print("bare eventfd write -> poll wake", bare);
  std::printf("p99 %.2f ms (goal: under 2 ms); p50 %.2f x the bare wake (goal: at most 2 x)\n",
              queue.p99 / 1000.0, queue.p50 / bare.p50);
  return 0;
}
