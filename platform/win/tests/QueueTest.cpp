// Thread queues: the order of one pass, timers on the layer's clock, sends and posts between
// threads, waits that wake on messages, handles and WakeThread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/sync/Thread.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Queue.h"
#include "platform/win/Timers.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/tests/UiThread.h"

using namespace win;
using win::test::FakeClock;
using win::test::MessageLog;
using win::test::UiThread;

namespace {

using Ids = std::vector<UINT>;
constexpr UINT kA = WM_USER + 1;
constexpr UINT kB = WM_USER + 2;

// Every test runs the layer on a fake clock that starts at 1000 ms.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { win::test::UseFakeClock(_clock); }
  void TearDown() override { win::test::UseRealClock(); }

  // Takes what a pass gives, dispatching each message, until nothing is left or WM_QUIT.
  Ids Drain(HWND window = nullptr) {
    Ids got;
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
      got.push_back(msg.message);
      if (msg.message == WM_QUIT) break;
      DispatchMessageW(&msg);
    }
    return got;
  }

  // Waits, with a deadline, until pred holds.
  template <typename Pred>
  bool Eventually(Pred pred) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, std::chrono::seconds(20), pred);
  }
  void Notify() {
    std::lock_guard<std::mutex> lock(_lock);
    _changed.notify_all();
  }

  FakeClock _clock{1000};
  std::mutex _lock;
  std::condition_variable _changed;
};

TEST_F(QueueTest, PassOrderPutsPostsAndQuitBeforePaintAndTimers) {
  for (bool quit : {true, false}) {
    MessageLog log;
    HWND w = log.Create(L"", WS_POPUP | WS_VISIBLE);
    Drain();
    PostMessageW(w, kA, 0, 0);
    PostMessageW(w, kB, 0, 0);
    SetTimer(w, 7, 10, nullptr);
    _clock.Advance(10);
    InvalidateRect(w, nullptr, TRUE);
    if (quit) PostQuitMessage(3);
    const Ids expected = quit ? Ids{kA, kB, WM_QUIT} : Ids{kA, kB, WM_PAINT, WM_TIMER};
    EXPECT_EQ(expected, Drain()) << quit;
    DestroyWindow(w);
  }
}

TEST_F(QueueTest, GetMessageAnswersZeroForEveryKindOfQuit) {
  MessageLog log;
  HWND w = log.Create();
  MSG msg;
  PostMessageW(w, WM_QUIT, 5, 0);
  EXPECT_EQ(0, GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(w, msg.hwnd);
  EXPECT_EQ(5u, msg.wParam);

  PostQuitMessage(9);
  PostMessageW(w, kA, 0, 0);
  EXPECT_EQ(1, GetMessageW(&msg, nullptr, 0, 0));  // what was posted comes first
  EXPECT_EQ(kA, msg.message);
  EXPECT_EQ(0, GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(nullptr, msg.hwnd);
  EXPECT_EQ(9u, msg.wParam);

  // A sent 0x12 is only a message for the window.
  SendMessageW(w, WM_QUIT, 0, 0);
  ASSERT_FALSE(log.Messages(w).empty());
  EXPECT_EQ(WM_QUIT, log.Messages(w).back());
  PostMessageW(w, kB, 0, 0);
  EXPECT_EQ(1, GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(kB, msg.message);
  DestroyWindow(w);
}

TEST_F(QueueTest, FiltersAndNoRemoveLeaveTheRestQueued) {
  MessageLog log;
  HWND a = log.Create();
  HWND b = log.Create();
  PostMessageW(a, kA, 0, 0);
  PostMessageW(b, kB, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), kB, 1, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(kB, msg.message);
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(nullptr, msg.hwnd);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, kB + 1, kB + 10, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, kB, kB, PM_REMOVE));
  EXPECT_EQ(b, msg.hwnd);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(a, msg.hwnd);
  EXPECT_EQ(DWORD(1000), msg.time);
  EXPECT_EQ(1000, GetMessageTime());
  EXPECT_EQ(-1, GetMessageW(&msg, reinterpret_cast<HWND>(uintptr_t(0xDEAD0)), 0, 0));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(QueueTest, TimersFireOnceWhenLateRestartAndStayKilled) {
  enum Op { Set, Kill, Advance, Expect };
  struct Step {
    Op op;
    UINT value;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a 10 ms timer on a thread busy for 100 ms fires once",
       {{Set, 10}, {Advance, 100}, {Expect, 1}, {Advance, 9}, {Expect, 0}, {Advance, 1}, {Expect, 1}}},
      {"elapse 0 means 10 ms", {{Set, 0}, {Advance, 9}, {Expect, 0}, {Advance, 1}, {Expect, 1}}},
      {"setting the id again restarts it",
       {{Set, 50}, {Advance, 40}, {Set, 50}, {Advance, 40}, {Expect, 0}, {Advance, 10}, {Expect, 1}}},
      {"a killed timer is silent, even when it was due", {{Set, 10}, {Advance, 20}, {Kill, 0}, {Expect, 0}}},
      {"a huge elapse is cut to 0x7FFFFFFF",
       {{Set, 0xFFFFFFFF}, {Advance, 0x7FFFFFFE}, {Expect, 0}, {Advance, 1}, {Expect, 1}}},
  };
  for (const Case& c : cases) {
    MessageLog log;
    HWND w = log.Create();
    Drain();
    for (const Step& s : c.steps) {
      switch (s.op) {
        case Set:
          EXPECT_EQ(UINT_PTR(4), SetTimer(w, 4, s.value, nullptr)) << c.name;
          break;
        case Kill:
          EXPECT_TRUE(KillTimer(w, 4)) << c.name;
          break;
        case Advance:
          _clock.Advance(s.value);
          break;
        case Expect: {
          const Ids got = Drain();
          EXPECT_EQ(Ids(s.value, WM_TIMER), got) << c.name;
          break;
        }
      }
    }
    DestroyWindow(w);
    EXPECT_FALSE(KillTimer(w, 4)) << c.name;
  }
}

TEST_F(QueueTest, ThreadTimerCallsItsProcedureOnlyWhileItExists) {
  static std::vector<UINT_PTR> calls;
  calls.clear();
  TIMERPROC proc = [](HWND, UINT, UINT_PTR id, DWORD) { calls.push_back(id); };
  const UINT_PTR id = SetTimer(nullptr, 0, 10, proc);
  ASSERT_NE(0u, id);
  _clock.Advance(10);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(WM_TIMER, msg.message);
  EXPECT_EQ(nullptr, msg.hwnd);
  DispatchMessageW(&msg);
  EXPECT_EQ(std::vector<UINT_PTR>{id}, calls);

  _clock.Advance(10);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  KillTimer(nullptr, id);
  DispatchMessageW(&msg);  // retrieved before the kill: its procedure is not called
  EXPECT_EQ(1u, calls.size());
}

TEST_F(QueueTest, FakeClockRunsTheTooltipTimerOfTwoHundredSeconds) {
  UiThread ui;
  std::atomic<UINT_PTR> fired{0};
  MessageLog log;
  log.On(WM_TIMER, [&](HWND, UINT, WPARAM id, LPARAM) -> std::optional<LRESULT> {
    fired = id;
    Notify();
    return 0;
  });
  HWND tip = ui.Run([&] { return log.Create(L"ToolTip"); });
  ui.Run([&] { return SetTimer(tip, 2, 200000, nullptr); });
  _clock.Advance(199999);
  ui.Run([] { return 0; });  // the loop has looked at its timers since
  EXPECT_EQ(0u, fired.load());
  _clock.Advance(1);
  EXPECT_TRUE(Eventually([&] { return fired.load() == 2; }));
  ui.Run([&] { return DestroyWindow(tip); });
}

TEST_F(QueueTest, SendsBetweenThreadsCompleteBothWays) {
  UiThread ui;
  MessageLog log;
  HWND mine = log.Create();
  std::atomic<bool> inSend{false};
  log.On(kA, [&](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    inSend = InSendMessage();
    return LRESULT(SendMessageW(mine, kB, 0, 0) + 1);  // back to the sender, which is waiting
  });
  log.On(kB, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 41; });
  HWND theirs = ui.Run([&] { return log.Create(); });
  EXPECT_EQ(42, SendMessageW(theirs, kA, 0, 0));
  EXPECT_TRUE(inSend.load());
  EXPECT_FALSE(InSendMessage());
  EXPECT_EQ(ui.Id(), GetWindowThreadProcessId(theirs, nullptr));
  ui.Run([&] { return DestroyWindow(theirs); });
  DestroyWindow(mine);
}

TEST_F(QueueTest, SendCompletesWithZeroWhenTheTargetGoes) {
  for (bool threadEnds : {true, false}) {
    MessageLog log;
    log.On(kA, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 7; });
    std::atomic<HWND> target{nullptr};
    std::thread owner([&] {
      target = log.Create();
      Notify();
      // Waits until the send has arrived, then goes without handling it.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
      if (!threadEnds) DestroyWindow(target);
    });
    ASSERT_TRUE(Eventually([&] { return target.load() != nullptr; }));
    EXPECT_EQ(0, SendMessageW(target, kA, 0, 0)) << threadEnds;
    owner.join();
    EXPECT_FALSE(IsWindow(target)) << threadEnds;
    EXPECT_TRUE(log.Of(kA).empty()) << threadEnds;
  }
}

TEST_F(QueueTest, LongSendIsLoggedOnceAndKeepsWaiting) {
  std::mutex linesLock;
  std::vector<std::wstring> lines;
  win::test::SetDebugOutputSink([&](const std::wstring& line) {
    {
      std::lock_guard<std::mutex> lock(linesLock);
      lines.push_back(line);
    }
    Notify();
  });
  MessageLog log;
  log.On(kA, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 5; });
  std::atomic<HWND> target{nullptr};
  std::atomic<bool> arrived{false}, release{false};
  std::atomic<DWORD> ownerId{0};
  std::thread owner([&] {
    ownerId = GetCurrentThreadId();
    target = log.Create();
    Notify();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
    arrived = true;
    Notify();
    {
      std::unique_lock<std::mutex> lock(_lock);
      _changed.wait(lock, [&] { return release.load(); });
    }
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // handles the send
    DestroyWindow(target);
  });
  ASSERT_TRUE(Eventually([&] { return target.load() != nullptr; }));
  std::atomic<LRESULT> answer{-1};
  std::thread sender([&] { answer = SendMessageW(target, kA, 0, 0); });
  ASSERT_TRUE(Eventually([&] { return arrived.load(); }));
  _clock.Advance(4999);
  _clock.Advance(1);
  const std::wstring expected =
      L"[win] SendMessage 0x0401 to thread " + std::to_wstring(ownerId.load()) + L" waiting 5000 ms\n";
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(linesLock);
    return !lines.empty();
  }));
  _clock.Advance(10000);
  EXPECT_EQ(-1, answer.load());
  release = true;
  Notify();
  sender.join();
  owner.join();
  win::test::SetDebugOutputSink(nullptr);
  EXPECT_EQ(5, answer.load());
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(expected, lines[0]);
}

TEST_F(QueueTest, PostBeforeTheFirstGetMessageIsKept) {
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, kA, 0, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_THREAD_ID), GetLastError());

  std::atomic<DWORD> id{0};
  std::atomic<bool> posted{false};
  MSG got{};
  std::thread t([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    id = GetCurrentThreadId();
    Notify();
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait(lock, [&] { return posted.load(); });
    lock.unlock();
    GetMessageW(&got, nullptr, 0, 0);
  });
  ASSERT_TRUE(Eventually([&] { return id.load() != 0; }));
  EXPECT_TRUE(PostThreadMessageW(id, kA, 11, 22));
  posted = true;
  Notify();
  t.join();
  EXPECT_EQ(kA, got.message);
  EXPECT_EQ(11u, got.wParam);
  EXPECT_EQ(22, got.lParam);
  // The thread has gone, and its queue with it.
  EXPECT_FALSE(PostThreadMessageW(id, kA, 0, 0));
}

TEST_F(QueueTest, PostedQuotaStopsAFloodAndFreesAgain) {
  MessageLog log;
  HWND w = log.Create();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageW(w, kA, WPARAM(i), 0)) << i;
  EXPECT_FALSE(PostMessageW(w, kA, 10000, 0));
  EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_QUOTA), GetLastError());
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), kA, 0, 0));
  EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_QUOTA), GetLastError());
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(0u, msg.wParam);
  EXPECT_TRUE(PostMessageW(w, kA, 10000, 0));
  DestroyWindow(w);
}

TEST_F(QueueTest, WindowCallsFromAWorkerRunOnTheOwner) {
  UiThread ui;
  MessageLog log;
  std::vector<DWORD> threads;
  log.On(WM_WINDOWPOSCHANGED, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    threads.push_back(GetCurrentThreadId());
    return DefWindowProcW(h, m, w, l);
  });
  HWND w = ui.Run([&] { return log.Create(L"", WS_POPUP, RECT{0, 0, 10, 10}); });
  EXPECT_TRUE(SetWindowPos(w, nullptr, 30, 40, 50, 60, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(ShowWindow(w, SW_SHOWNA) == FALSE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(30, r.left);
  EXPECT_EQ(100, r.bottom);
  EXPECT_EQ((std::vector<DWORD>{ui.Id(), ui.Id()}), ui.Run([&] { return threads; }));
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(QueueTest, MsgWaitEndsOnAHandleAMessageAWakeOrTheTime) {
  enum Source { Handle, Post, Wake, Time };
  for (Source source : {Handle, Post, Wake, Time}) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> id{0};
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      id = GetCurrentThreadId();
      Notify();
      result = MsgWaitForMultipleObjects(1, &event, FALSE, 50, QS_ALLINPUT);
      Notify();
    });
    ASSERT_TRUE(Eventually([&] { return id.load() != 0; }));
    switch (source) {
      case Handle:
        SetEvent(event);
        break;
      case Post:
        PostThreadMessageW(id, kA, 0, 0);
        break;
      case Wake:
        WakeThread(id);
        break;
      case Time:
        // The wait counts from its own start, which may come after a first step of the clock.
        for (int i = 0; i < 100000 && result.load() == 0xDEAD; ++i) {
          _clock.Advance(50);
          std::this_thread::yield();
        }
        break;
    }
    const DWORD expected = source == Handle ? WAIT_OBJECT_0
                           : source == Time ? WAIT_TIMEOUT
                                            : WAIT_OBJECT_0 + 1;
    EXPECT_TRUE(Eventually([&] { return result.load() != 0xDEAD; })) << source;
    EXPECT_EQ(expected, result.load()) << source;
    waiter.join();
    CloseHandle(event);
  }
}

}  // namespace

namespace {

TEST_F(QueueTest, ThreadThatEndsTakesItsWindowsWithIt) {
  static MessageLog* log;
  MessageLog owned;
  log = &owned;
  static HWND made;
  made = nullptr;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        made = log->Create(L"worker's", WS_POPUP | WS_VISIBLE);
        SetTimer(made, 1, 10, nullptr);
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  CloseHandle(t);
  // Gone by the time the thread's handle is signalled, without messages it could not answer.
  EXPECT_NE(nullptr, made);
  EXPECT_FALSE(IsWindow(made));
  EXPECT_TRUE(owned.Of(WM_DESTROY).empty());
  EXPECT_EQ(0, SendMessageW(made, kA, 0, 0));
}

}  // namespace
