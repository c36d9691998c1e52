// The image-binding worker: one thread per process that runs binding tasks off the UI thread
// and reports each one back to its target through the dispatcher (category 1044), and the
// process-wide buffer of bound images. Queue from any thread; the worker runs the tasks in
// the order queued.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "platform/sync/Sync.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/core/SThreadBase.h"

class SImage;

// The category of a finished binding task.
constexpr int kInvokeBindingDone = 1044;

// What a binding task works on; it hears of the completion on the UI thread.
class SBindingTarget : public IDispatcherInvokeDelegate {
 public:
  // Worker thread.
  virtual int Load() = 0;
  virtual void Bind() = 0;
  std::atomic<int> loadResult{0};
  std::atomic<int> runCount{0};
};

struct SBindingTask {
  std::atomic<int> started{0};
  std::atomic<int> done{0};
  int mode = 0;  // non-zero: Bind, else Load
  SBindingTarget* target = nullptr;
};

class SImageBindingTaskOperator : public SThreadBase {
 public:
  static SImageBindingTaskOperator* GetInstance();

  SImageBindingTaskOperator();
  ~SImageBindingTaskOperator() override;

  // Any thread; the worker owns the task from now on.
  void Queue(std::unique_ptr<SBindingTask> task);
  int GetTaskCount();

 protected:
  DWORD Run() override;

 private:
  std::deque<std::unique_ptr<SBindingTask>> _tasks;
  HANDLE _taskEvent = nullptr;  // manual reset: set while tasks wait
  win::CRITICAL_SECTION _taskLock;
};

// An entry of the binding buffer: two pictures and the count of its holders.
class SBindingImage {
 public:
  SBindingImage(std::unique_ptr<SImage> first, std::unique_ptr<SImage> second);
  ~SBindingImage();
  SBindingImage(const SBindingImage&) = delete;
  SBindingImage& operator=(const SBindingImage&) = delete;

  void AddRef();
  // Deletes the entry when the last holder lets go.
  void Release();
  // Deletes both pictures.
  void Clear();

 private:
  win::CRITICAL_SECTION _lock;
  std::unique_ptr<SImage> _first;
  std::unique_ptr<SImage> _second;
  std::atomic<int> _references{1};
};

// The process-wide list of entries; at exit each entry's pictures are deleted and the list's
// hold on it is let go.
class SBindingImageBuffer {
 public:
  static void Add(SBindingImage* entry);
  static size_t Count();
  static void ReleaseAll();
};
