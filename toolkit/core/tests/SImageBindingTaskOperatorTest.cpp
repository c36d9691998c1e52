// The image-binding worker: tasks run in the order queued, each in its mode, and each
// completion reaches its target on the UI thread through the dispatcher.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "toolkit/core/SImageBindingTaskOperator.h"
#include "toolkit/rendering/SImage.h"

namespace {

std::mutex orderLock;
std::vector<std::string> order;

class Target : public SBindingTarget {
 public:
  Target(std::string name, int result) : _name(std::move(name)), _result(result) {}
  int Load() override {
    std::lock_guard<std::mutex> hold(orderLock);
    order.push_back(_name + ".load");
    return _result;
  }
  void Bind() override {
    std::lock_guard<std::mutex> hold(orderLock);
    order.push_back(_name + ".bind");
  }
  void Dispatcher_Invoked(SInvokeArgument* record) override {
    categories.push_back(record->category);
    uiThread = win::GetCurrentThreadId();
  }
  std::vector<int> categories;
  DWORD uiThread = 0;

 private:
  std::string _name;
  int _result;
};

std::unique_ptr<SBindingTask> Task(Target* target, int mode) {
  auto task = std::make_unique<SBindingTask>();
  task->mode = mode;
  task->target = target;
  return task;
}

TEST(SImageBindingTaskOperatorTest, TasksRunInOrderAndReportBack) {
  SDispatcher dispatcher;
  order.clear();
  Target a("a", 7), b("b", 9);
  SImageBindingTaskOperator worker;
  // Queued before the thread runs: the event stays set until the last one is taken.
  worker.Queue(Task(&a, 0));
  worker.Queue(Task(&b, 1));
  worker.Queue(Task(&b, 0));
  ASSERT_TRUE(worker.Start());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((a.categories.size() < 1 || b.categories.size() < 2) && std::chrono::steady_clock::now() < deadline) {
    dispatcher.RunInvokes();
    std::this_thread::yield();
  }
  EXPECT_TRUE(worker.Stop());
  EXPECT_EQ((std::vector<std::string>{"a.load", "b.bind", "b.load"}), order);
  EXPECT_EQ(7, a.loadResult.load());
  EXPECT_EQ(9, b.loadResult.load());
  EXPECT_EQ(1, a.runCount.load());
  EXPECT_EQ(2, b.runCount.load());
  EXPECT_EQ((std::vector<int>{kInvokeBindingDone}), a.categories);
  EXPECT_EQ(win::GetCurrentThreadId(), a.uiThread) << "delivered where the loop runs";
  EXPECT_EQ(0, worker.GetTaskCount());
}

TEST(SBindingImageBufferTest, ReleasingTheBufferFreesEntriesNobodyHolds) {
  auto* held = new SBindingImage(nullptr, nullptr);
  auto* loose = new SBindingImage(nullptr, nullptr);
  held->AddRef();
  SBindingImageBuffer::Add(held);
  SBindingImageBuffer::Add(loose);
  EXPECT_EQ(2u, SBindingImageBuffer::Count());
  SBindingImageBuffer::ReleaseAll();
  EXPECT_EQ(0u, SBindingImageBuffer::Count());
  held->Release();  // the last holder: ASan sees the loose one freed by the buffer, this one here
}

}  // namespace
