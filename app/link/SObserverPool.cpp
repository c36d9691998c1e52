#include "app/link/SObserverPool.h"

#include <atomic>

#include "corvex/Log.h"

namespace {

std::mutex& CreationLock() {
  static std::mutex* lock = new std::mutex;  // outlives every static that might ask
  return *lock;
}
// Made once; kept, and reachable, after its release until the process ends.
std::atomic<SObserverPool*> processPool{nullptr};
std::atomic<bool> poolReleased{false};

}  // namespace

SObserverPool::SObserverPool() {
  _Log(0, L"SObserverPool::SObserverPool", __LINE__, L"ObserverPool is created");
}

SObserverPool::~SObserverPool() = default;

SObserverPool* SObserverPool::GetInstance() {
  if (poolReleased.load()) return nullptr;
  if (SObserverPool* pool = processPool.load()) return pool;
  std::lock_guard<std::mutex> hold(CreationLock());
  if (poolReleased.load()) return nullptr;
  if (!processPool.load()) processPool = new SObserverPool;
  return processPool.load();
}

void SObserverPool::ReleaseInstance() {
  std::lock_guard<std::mutex> hold(CreationLock());
  if (poolReleased.exchange(true)) return;
  if (SObserverPool* pool = processPool.load()) pool->Release();
}

void SObserverPool::Release() {
  std::lock_guard<std::mutex> hold(_lock);
  _released = true;
  if (_deviceConnection) _deviceConnection->Close();
  if (_remoteShareItem) _remoteShareItem->Close();
  if (_call) _call->Close();
  if (_pss) _pss->Close();
  if (_kms) _kms->Close();
  if (_music) _music->Close();
}

template <class T>
T* SObserverPool::Get(std::unique_ptr<T>& observer) {
  std::lock_guard<std::mutex> hold(_lock);
  if (!observer) {
    observer = std::make_unique<T>();
    if (_released) observer->Close();
  }
  return observer.get();
}

SDeviceConnectionEventObserver* SObserverPool::GetDeviceConnectionEventObserver() {
  return Get(_deviceConnection);
}
SRemoteShareItemEventObserver* SObserverPool::GetRemoteShareItemEventObserver() {
  return Get(_remoteShareItem);
}
SCallEventObserver* SObserverPool::GetCallEventObserver() { return Get(_call); }
SPssEventObserver* SObserverPool::GetPssEventObserver() { return Get(_pss); }
SKmsEventObserver* SObserverPool::GetKmsEventObserver() { return Get(_kms); }
SMusicStreamingEventObserver* SObserverPool::GetMusicStreamingEventObserver() { return Get(_music); }
