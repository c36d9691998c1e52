#include "toolkit/core/SImageBindingTaskOperator.h"

#include <mutex>
#include <vector>

#include "toolkit/rendering/SImage.h"

SImageBindingTaskOperator* SImageBindingTaskOperator::GetInstance() {
  static SImageBindingTaskOperator instance;
  return &instance;
}

SImageBindingTaskOperator::SImageBindingTaskOperator() : SThreadBase(L"SImageBindingTaskOperator") {
  win::InitializeCriticalSectionEx(&_taskLock, 0, 0);
  _taskEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

SImageBindingTaskOperator::~SImageBindingTaskOperator() {
  // Run uses this object's own members: the thread ends before they go.
  if (!Stop()) win::WaitForSingleObject(GetThreadHandle(), win::INFINITE);
  if (_taskEvent) win::CloseHandle(_taskEvent);
  win::DeleteCriticalSection(&_taskLock);
}

void SImageBindingTaskOperator::Queue(std::unique_ptr<SBindingTask> task) {
  if (!task) return;
  {
    win::CriticalSectionLock hold(&_taskLock);
    _tasks.push_back(std::move(task));
  }
  win::SetEvent(_taskEvent);
}

int SImageBindingTaskOperator::GetTaskCount() {
  win::CriticalSectionLock hold(&_taskLock);
  return int(_tasks.size());
}

DWORD SImageBindingTaskOperator::Run() {
  const HANDLE events[2] = {GetStopEvent(), _taskEvent};
  for (;;) {
    const DWORD woke = win::WaitForMultipleObjects(2, events, FALSE, win::INFINITE);
    if (woke != win::WAIT_OBJECT_0 + 1) return 0;
    std::unique_ptr<SBindingTask> task;
    {
      win::CriticalSectionLock hold(&_taskLock);
      if (!_tasks.empty()) {
        task = std::move(_tasks.front());
        _tasks.pop_front();
      }
      // Only the last task taken resets the event: one queued meanwhile needs no new wait.
      if (_tasks.empty()) win::ResetEvent(_taskEvent);
    }
    if (!task || !task->target) continue;
    task->started = 1;
    SBindingTarget* target = task->target;
    if (task->mode)
      target->Bind();
    else
      target->loadResult = target->Load();
    ++target->runCount;
    if (SDispatcher* dispatcher = SDispatcher::GetInstance())
      dispatcher->PostInvoke(std::make_unique<SInvokeArgument>(kInvokeBindingDone, 0), target);
    task->done = 1;
  }
}

SBindingImage::SBindingImage(std::unique_ptr<SImage> first, std::unique_ptr<SImage> second)
    : _first(std::move(first)), _second(std::move(second)) {
  win::InitializeCriticalSectionEx(&_lock, 0, 0);
}

SBindingImage::~SBindingImage() { win::DeleteCriticalSection(&_lock); }

void SBindingImage::AddRef() { ++_references; }

void SBindingImage::Release() {
  if (--_references == 0) delete this;
}

void SBindingImage::Clear() {
  win::CriticalSectionLock hold(&_lock);
  _first.reset();
  _second.reset();
}

namespace {

struct Buffer {
  std::mutex lock;
  std::vector<SBindingImage*> entries;
  // At process exit.
  ~Buffer() {
    for (SBindingImage* entry : entries) {
      entry->Clear();
      entry->Release();
    }
  }
};

Buffer& TheBuffer() {
  static Buffer buffer;
  return buffer;
}

}  // namespace

void SBindingImageBuffer::Add(SBindingImage* entry) {
  if (!entry) return;
  Buffer& buffer = TheBuffer();
  std::lock_guard<std::mutex> hold(buffer.lock);
  buffer.entries.push_back(entry);
}

size_t SBindingImageBuffer::Count() {
  Buffer& buffer = TheBuffer();
  std::lock_guard<std::mutex> hold(buffer.lock);
  return buffer.entries.size();
}

void SBindingImageBuffer::ReleaseAll() {
  Buffer& buffer = TheBuffer();
  std::vector<SBindingImage*> entries;
  {
    std::lock_guard<std::mutex> hold(buffer.lock);
    entries.swap(buffer.entries);
  }
  for (SBindingImage* entry : entries) {
    entry->Clear();
    entry->Release();
  }
}
