// A thread with a message loop of its own, for tests that need a second window owner.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/sync/Clock.h"
#include "platform/win/Queue.h"

namespace win::test {

class UiThread {
 public:
  // The thread message that carries a function to run on the thread.
  static constexpr UINT kRun = WM_APP + 0x3FF;

  UiThread() {
    std::promise<DWORD> started;
    auto id = started.get_future();
    _thread = std::thread([this, &started] {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
      started.set_value(GetCurrentThreadId());
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == kRun)
          (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
        else
          DispatchMessageW(&msg);
      }
    });
    _id = id.get();
  }

  ~UiThread() {
    PostThreadMessageW(_id, WM_QUIT, 0, 0);
    _thread.join();
  }

  DWORD Id() const { return _id; }

  // Runs f on the thread and answers its result.
  template <typename F>
  auto Run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    std::function<void()> call = [&task] { task(); };
    EXPECT_TRUE(PostThreadMessageW(_id, kRun, 0, reinterpret_cast<LPARAM>(&call)));
    EXPECT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(30)));
    return result.get();
  }

 private:
  std::thread _thread;
  DWORD _id = 0;
};

}  // namespace win::test
